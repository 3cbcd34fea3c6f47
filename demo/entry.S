// The demo kernel's first instructions: 64-bit mode, memory mapped one to one, the zero page in RSI.

#define STACK_SIZE 0x4000

    .text
    .globl _start
_start:
    pushfq
    popq    %rdx
    cli
    movq    %rsp, %r8

    // The uninitialised data holds whatever was there before.
    leaq    kernel_bss(%rip), %rdi
    leaq    kernel_end(%rip), %rcx
    subq    %rdi, %rcx
    xorl    %eax, %eax
    rep stosb

    leaq    stack + STACK_SIZE(%rip), %rsp
    movq    %rsi, %rdi
    movq    %r8, %rsi
    call    demo_main  // (zero page, stack pointer, flags)

    .bss
    .balign 16
stack:
    .skip   STACK_SIZE
