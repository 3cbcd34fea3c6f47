/* A link script for a kernel that Quern boots. Copy it, and build like this:
 *
 *   gcc -ffreestanding -fpie -mno-red-zone -mgeneral-regs-only -nostdlib -static-pie \
 *       -T kernel.ld -Wl,-z,max-page-size=0x200000 kernel.c -o kernel.elf
 *
 * The kernel is linked at 16 MiB but runs wherever there is room, and nothing relocates it. So its code must be
 * position-independent, and its data must hold no addresses. */

ENTRY(_start)

PHDRS {
    code PT_LOAD FLAGS(5); /* read, execute */
    data PT_LOAD FLAGS(6); /* read, write */
}

SECTIONS {
    /* The code comes first, at the link base. */
    . = 0x1000000;
    .text : { kernel_start = .; *(.text .text.*) } :code
    .notes : { *(.note.*) } :code
    .rodata : { *(.rodata .rodata.*) kernel_code_end = .; } :code

    /* UEFI makes the code's pages read-only, so nothing writable may share one. */
    . = ALIGN(4096);
    .data : { kernel_data = .; *(.data .data.* .got .got.plt) kernel_data_end = .; } :data

    /* Nobody clears this for you. The spare byte keeps the segment from being empty, and so from landing at 0. */
    .bss : { kernel_bss = .; *(.bss .bss.* COMMON) . += 1; kernel_end = .; } :data

    .relocations : { *(.rela.*) } :data
    ASSERT(SIZEOF(.relocations) == 0, "nothing relocates the kernel: set pointers at run time instead of initialising them")

    /DISCARD/ : { *(.dynamic .dynstr .dynsym .gnu.hash .hash .eh_frame .eh_frame_hdr) }
}
