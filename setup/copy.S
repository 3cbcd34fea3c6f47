// Copying and filling with the string instructions, which alone can have a segment for each side.
// The arguments come in AX, DX and CX.
#include "lib/routine.inc"

// Repeats the instruction over CX bytes: whole 32-bit words first, then the rest.
.macro over_bytes instruction
    pushw   %cx
    shrw    $2, %cx
    rep \instruction\()l
    popw    %cx
    andw    $3, %cx
    rep \instruction\()b
.endm

.macro copy_with_fs_in segment
    pushw   %\segment
    pushw   %fs
    popw    %\segment
    calll   rm_memcpy
    popw    %\segment
.endm

    .code16
routine rm_memcpy
    pushw   %si
    pushw   %di
    movw    %ax, %di
    movw    %dx, %si
    over_bytes movs
    popw    %di
    popw    %si
    retl

routine rm_memset
    pushw   %di
    movw    %ax, %di
    movzbl  %dl, %eax
    imull   $0x01010101, %eax
    over_bytes stos
    popw    %di
    retl

routine copy_from_seg
    copy_with_fs_in ds
    retl

routine copy_to_seg
    copy_with_fs_in es
    retl
