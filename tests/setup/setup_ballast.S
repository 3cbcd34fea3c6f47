// More than the setup can have room for.
#include "image/layout.h"

    .section .rodata
    .globl ballast
ballast:
    .space SETUP_SIZE
