// The TDCALL wrappers of tdcall.h. RDI is the leaf and RSI the tdx_call_args.
#include "lib/routine.inc"

#define FIRST_SIX rcx, rdx, r8, r9, r10, r11
#define ALL_BUT_RSI FIRST_SIX, r12, r13, r14, r15, rbx, rdi

// Both leave .Lslot at the offset of the slot behind the last register.
.macro load_slots block, registers:vararg
    .set    .Lslot, 0
    .irp register, \registers
    movq    .Lslot(\block), %\register
    .set    .Lslot, .Lslot + 8
    .endr
.endm

.macro store_slots block, registers:vararg
    .set    .Lslot, 0
    .irp register, \registers
    movq    %\register, .Lslot(\block)
    .set    .Lslot, .Lslot + 8
    .endr
.endm

routine tdcall_inputs_only
    movq    %rdi, %rax
    load_slots %rsi, FIRST_SIX
    tdcall
    ret

routine tdcall_with_outputs
    movq    %rdi, %rax
    load_slots %rsi, FIRST_SIX
    tdcall
    store_slots %rsi, FIRST_SIX
    ret

routine tdvmcall_raw
    .irp register, rbx, rbp, r12, r13, r14, r15, rsi
    pushq   %\register
    .endr
    movq    %rdi, %rax
    load_slots %rsi, ALL_BUT_RSI, rsi
    tdcall

    // The block's address comes back from the stack, and the host's RSI waits there for its turn.
    xchgq   %rsi, (%rsp)
    store_slots %rsi, ALL_BUT_RSI
    popq    .Lslot(%rsi)

    // What the host chose must not linger where speculation could use it.
    .irp register, ecx, edx, edi, r8d, r9d, r10d, r11d
    xorl    %\register, %\register
    .endr
    .irp register, r15, r14, r13, r12, rbp, rbx
    popq    %\register
    .endr
    ret
