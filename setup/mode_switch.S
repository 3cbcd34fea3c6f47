// The steps towards protected mode that only the processor's own words can say.
#include "lib/x86.h"
#include "setup/selectors.h"

    .text
    .code16
    .globl disable_interrupts
disable_interrupts:
    cli
    retl

// EAX is the hook's segment and offset. The boot protocol lets it change EBX, which compiled code expects to be kept.
    .globl call_loader_hook
call_loader_hook:
    pushl   %ebx
    pushl   %eax
    lcallw  *(%esp)

    // A hook is trusted with these no more than a BIOS is.
    cld
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es

    popl    %eax
    popl    %ebx
    retl

// EAX is the entry and EDX the zero page, both as linear addresses.
    .globl pm_far_jump
pm_far_jump:
    movl    %edx, %esi

    // The flat code segment starts at 0, so the far jump needs our own base added to its target. The short jump makes
    // an old processor fetch it anew.
    xorl    %ebx, %ebx
    movw    %cs, %bx
    shll    $4, %ebx
    addl    %ebx, .Lfar_target
    jmp     1f

1:  movl    %cr0, %edx
    orb     $CR0_PE, %dl
    movl    %edx, %cr0
    ljmpl   $BOOT_CODE_SELECTOR, $pm_entry32
.Lfar_target = . - 6

    .code32
pm_entry32:
    movl    $BOOT_DATA_SELECTOR, %ecx
    .irp segment, ds, es, fs, gs, ss
    movl    %ecx, %\segment
    .endr
    addl    %ebx, %esp

    // Nothing reads either of TR and LDTR, but hardware virtualisation wants both in a valid state.
    movl    $BOOT_TSS_SELECTOR, %ecx
    ltr     %cx
    .irp register, ecx, edx, ebx, ebp, edi
    xorl    %\register, %\register
    .endr
    lldt    %cx
    jmp     *%eax
