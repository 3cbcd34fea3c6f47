// Gives the demo kernel 96 MiB more of uninitialised data, all of which it clears.
    .section .bss.ballast, "awR", @nobits
    .skip   96 * 1024 * 1024
