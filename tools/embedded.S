// The files of embedded.h, by their paths in the build folder.

.macro embed name, path
    .section .rodata
\name\()_bytes:
    .incbin "\path"
\name\()_end:

    .section .data.rel.ro, "aw"
    .balign 8
    .globl \name
\name:
    .quad   \name\()_bytes, \name\()_end
.endm

embed boot_code_object, "tools/boot_code.o"
embed protected_mode_script, "tools/protected_mode.ld"
embed linked_setup, "setup/setup.elf"
