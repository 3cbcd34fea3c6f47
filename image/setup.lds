/* The real-mode setup, as offsets in its segment. Up to SETUP_SIZE they are offsets in the file too.
 *
 *   | headers | code | texts, tables | version text | end marker | variables | heap ->        <- stack |
 *
 * The image builder writes the headers and the version text. */
#include "image/layout.h"

OUTPUT_FORMAT(elf32-i386)
ENTRY(setup_entry)

SECTIONS {
    old_command_line = OLD_COMMAND_LINE_OFFSET;
    loaded_header = SETUP_HEADER_OFFSET;

    .text SETUP_ENTRY_OFFSET : {
        KEEP(*(.entry))
        /* The complaint that the setup was not loaded whole can count on the first sectors only. */
        */console.cpp.o(.text.* .rodata.*)
        */bios.cpp.o(.text.*)
        */bios_call.S.o(.text)
        *(.text .text.*)
    }
    ASSERT(setup_entry == SETUP_ENTRY_OFFSET, "the header's jump misses the entry")

    .rodata : {
        *(.rodata .rodata.*)
        version_text = .;
        . += VERSION_TEXT_SIZE;
    }

    .data : {
        *(.data .data.*)
        . = ALIGN(4);
        setup_end_marker = .;
        LONG(SETUP_END_MARKER)
        setup_data_end = .;
    }
    ASSERT(setup_data_end <= SETUP_SIZE, "the setup does not fit its 16 KiB")

    .bss (NOLOAD) : {
        *(.bss .bss.*)
        . = ALIGN(4);
        setup_variables_end = .;
    }

#include "image/common_sections.lds"
}
