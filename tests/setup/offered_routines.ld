/* offered_routines.cpp, with what it calls of the setup. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(first_failing_line)

SECTIONS {
    .image 0x200 : { *(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.*) }
}
