// Ends the demo kernel's file with 3 MiB of noise, from a xorshift generator.
    .section .data.ballast, "awR"
    .set    state, 0x2545f4914f6cdd1d
    .rept   3 * 1024 * 1024 / 8
    .set    state, state ^ (state << 13)
    .set    state, state ^ (state >> 7)
    .set    state, state ^ (state << 17)
    .quad   state
    .endr
