/* The protected-mode image and the run-time area behind it, as offsets from _head.
 *
 * The image builder links this once for each kernel. It supplies payload.bin and the three KERNEL_ figures. */
#include "image/layout.h"
#include "lib/x86.h"

OUTPUT_FORMAT(elf64-x86-64)
ENTRY(protected_mode_entry)
EXTERN(kernel_info)

SECTIONS {
    .head 0 : {
        _head = .;
        KEEP(*(.head.protected_mode_entry))
        ASSERT(. <= LONG_MODE_ENTRY_OFFSET, "the 32-bit entry runs into the 64-bit entry");
        . = MAX(., LONG_MODE_ENTRY_OFFSET);
        KEEP(*(.head.long_mode_entry))
    }

    /* The kernel is decoded over the head and the payload, so all that is still needed then comes behind them. */
    .payload : {
        input_data = .;
        KEEP(payload.bin(.data))
    }

    .text ALIGN(64) : {
        image_code = .;
        *(.text.relocated_tail)
        *(.text .text.*)
    }

    .rodata ALIGN(8) : {
        kernel_total_size = .; QUAD(KERNEL_SPAN)
        kernel_code_span = .; QUAD(KERNEL_CODE_SIZE)
        output_len = .; LONG(KERNEL_FILE_SIZE)
        input_len = .; LONG(SIZEOF(.payload))
        *(.rodata .rodata.*)
    }

    /* UEFI firmware protects code and data page by page. */
    .data ALIGN(PAGE_SIZE) : {
        image_data = .;
        *(.data .data.*)
        . = ALIGN(. + FILE_CHECKSUM_SIZE, FILE_ALIGNMENT);
        image_file_end = .;
    }

    .bss (NOLOAD) : {
        entry_stack = .;
        . += ENTRY_STACK_SIZE;
        entry_stack_top = .;
        *(.bss .bss.* .dynbss)
        . = ALIGN(8);
        image_variables_end = .;
    }

    /* Not cleared with the variables: the 32-bit entry's map is live in here by then. */
    .page_tables ALIGN(PAGE_SIZE) (NOLOAD) : {
        boot_page_tables = .;
        . += BOOT_PGT_SIZE;
        spare_page_table = .;
        . += PAGE_SIZE;
        runtime_area_end = .;
    }

#include "image/common_sections.lds"
}
