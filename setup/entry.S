// From the loader's jump to setup_main.
#include "image/layout.h"

#define HIGHEST_STACK_TOP 0xfffc

// The header's jump leads here. DS is the setup segment, but CS lies one sector higher: until the far return, only
// relative jumps reach their target.
    .section .entry, "ax"
    .code16
    .globl setup_entry
setup_entry:
    movw    %ds, %ax
    movw    %ax, %es
    cld

    // A loader whose stack lies in our segment has chosen its top for us.
    movw    %sp, %dx
    movw    %ss, %cx
    cmpw    %ax, %cx
    je      2f
    movw    $setup_variables_end, %dx
    testb   $LOADFLAGS_CAN_USE_HEAP, ZERO_PAGE_LOADFLAGS
    jz      1f
    movw    ZERO_PAGE_HEAP_END_PTR, %dx
1:  addw    $SETUP_STACK_SIZE, %dx
    jc      3f
2:  andw    $~3, %dx
    jnz     4f
3:  movw    $HIGHEST_STACK_TOP, %dx

    // A load of SS holds interrupts off for one more instruction. Compiled code addresses through all of ESP.
4:  movw    %ax, %ss
    movzwl  %dx, %esp
    sti

    pushw   %ds
    pushw   $1f
    lretw

1:  cmpl    $SETUP_END_MARKER, setup_end_marker
    je      1f
    calll   report_missing_end_marker
    jmp     setup_halt

1:  movw    $setup_data_end, %di
    movw    $setup_variables_end, %cx
    subw    %di, %cx
    shrw    $2, %cx
    xorl    %eax, %eax
    rep stosl
    calll   setup_main

    .globl setup_halt
setup_halt:
    hlt
    jmp     setup_halt
