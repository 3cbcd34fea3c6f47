/* The end of each link script: what must not be in the image, and what need not be. Any other section is an orphan,
 * which the link refuses too. */

.constructors : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }
ASSERT(SIZEOF(.constructors) == 0, "nothing runs static constructors in the image")

.relocations : { *(.rel.* .rela.* .got .got.plt .igot.plt .plt .plt.* .iplt) }
ASSERT(SIZEOF(.relocations) == 0, "nothing relocates the image: no vtables, no initialised pointers in 64-bit code")

.debug_abbrev 0 : { *(.debug_abbrev) }
.debug_aranges 0 : { *(.debug_aranges) }
.debug_frame 0 : { *(.debug_frame) }
.debug_info 0 : { *(.debug_info) }
.debug_line 0 : { *(.debug_line) }
.debug_line_str 0 : { *(.debug_line_str) }
.debug_loclists 0 : { *(.debug_loclists) }
.debug_rnglists 0 : { *(.debug_rnglists) }
.debug_str 0 : { *(.debug_str) }

/DISCARD/ : { *(.comment .note.* .eh_frame .sframe .dynamic .dynstr .dynsym .gnu.hash .gnu.version* .hash) }
