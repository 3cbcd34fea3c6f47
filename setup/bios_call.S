// The thunk to the BIOS. The stack carries the record into the registers and out of them again.
#include "setup/bios_record.h"

// From DS:SI to ES:DI.
.macro copy_record
    movw    $(BIOS_RECORD_SIZE / 4), %cx
    rep movsl
.endm

// AL is the interrupt, DX the input and CX the output or 0. No register and no flag of the caller's is lost.
    .text
    .code16
    .globl bios_call
bios_call:
    // INT takes no register, so its number is written into it. The jump makes an old processor fetch it anew.
    cmpb    %al, .Linterrupt_number
    je      1f
    movb    %al, .Linterrupt_number
    jmp     1f

1:  pushfl
    pushw   %fs
    pushw   %gs
    pushal

    subw    $BIOS_RECORD_SIZE, %sp
    movw    %dx, %si
    movw    %sp, %di
    copy_record
    popal
    .irp segment, gs, fs, es, ds
    popw    %\segment
    .endr
    popfl

    int     $0
.Linterrupt_number = . - 1

    pushfl
    .irp segment, ds, es, fs, gs
    pushw   %\segment
    .endr
    pushal

    // What compiled code takes for granted, and a BIOS need not keep.
    cld
    movzwl  %sp, %esp
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es

    // The caller's registers lie above the record, and in the same order.
    movw    BIOS_RECORD_SIZE + BIOS_RECORD_ECX(%esp), %di
    testw   %di, %di
    jz      1f
    movw    %sp, %si
    copy_record
1:  addw    $BIOS_RECORD_SIZE, %sp

    popal
    popw    %gs
    popw    %fs
    popfl
    retl
