// Toggles CR4.LA57, which the processor allows only with paging off, and so only outside long mode.
//
// This is data: it runs as a copy below 4 GiB that is mapped one to one. RDI is the new top-level table, below 4 GiB.
#include "decompressor/segments.h"
#include "lib/x86.h"

    .section .rodata.paging_switch_trampoline, "a"
    .balign 16
    .code64
    .globl paging_switch_trampoline
paging_switch_trampoline:
    // 32-bit mode keeps neither the upper halves of the registers nor R8 to R15.
    .irp register, r15, r14, r13, r12, rbp, rbx
    pushq   %\register
    .endr
    movq    %rsp, %rbx
    shrq    $32, %rbx

    pushq   $CODE32_SELECTOR
    leaq    .Lin_32bit_mode(%rip), %rax
    pushq   %rax
    lretq

.Lback_in_64bit_mode:
    shlq    $32, %rbx
    orq     %rbx, %rsp
    .irp register, rbx, rbp, r12, r13, r14, r15
    popq    %\register
    .endr
    ret

    // The stack may be out of reach from here on.
    .code32
.Lin_32bit_mode:
    movl    %cr0, %eax
    andl    $~CR0_PG, %eax
    movl    %eax, %cr0
    movl    %edi, %cr3

    // A TDX guest may not write EFER, and there the bit is always set.
    movl    $MSR_EFER, %ecx
    rdmsr
    testl   $EFER_LME, %eax
    jnz     1f
    orl     $EFER_LME, %eax
    wrmsr

1:  movl    %cr4, %eax
    xorl    $CR4_LA57, %eax
    movl    %eax, %cr4
    movl    %cr0, %eax
    orl     $CR0_PG, %eax
    movl    %eax, %cr0
    ljmpl   $CODE64_SELECTOR, $(.Lback_in_64bit_mode - paging_switch_trampoline)
    // The jump ends with its 32-bit target and its selector. Each copy adds its own address to the target.
    .set    .Ljump_target, . - 6

    .balign 2
    .globl trampoline_jump_offset
trampoline_jump_offset:
    .word   .Ljump_target - paging_switch_trampoline
