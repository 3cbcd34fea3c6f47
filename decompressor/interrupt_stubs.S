// The entries of the two live gates. Each lays out a fault_frame and calls its handler with the frame and the error code.

#define SAVED_REGISTERS 15

    .section .text.interrupt_stubs, "ax"

.macro handle_with handler
    .irp register, rdi, rsi, rdx, rcx, rax, r8, r9, r10, r11, rbx, rbp, r12, r13, r14, r15
    pushq   %\register
    .endr

    movq    %rsp, %rdi
    movq    SAVED_REGISTERS * 8(%rsp), %rsi
    movq    %rsp, %rbx
    andq    $-16, %rsp
    call    \handler
    movq    %rbx, %rsp

    .irp register, r15, r14, r13, r12, rbp, rbx, r11, r10, r9, r8, rax, rcx, rdx, rsi, rdi
    popq    %\register
    .endr
    addq    $8, %rsp
    iretq
.endm

    .globl page_fault_entry_stub
page_fault_entry_stub:
    handle_with map_on_page_fault

    .globl nmi_entry_stub
nmi_entry_stub:
    // An NMI comes without an error code.
    pushq   $0
    handle_with count_spurious_nmi
