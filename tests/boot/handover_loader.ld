/* Shaped like the protected-mode image, so that the image builder's PE header fits this program too. */
ENTRY(pe_image_entry)

SECTIONS {
    .text 0 : { *(.text .text.* .rodata .rodata.*) }
    .data ALIGN(4096) : { image_data = .; *(.data .data.*) }
    .bss : { *(.bss .bss.*) }
    image_file_end = ALIGN(4096);
    runtime_area_end = image_file_end;
    /DISCARD/ : { *(.dynamic .dynstr .dynsym .gnu.hash .hash .eh_frame .note.*) }
}
