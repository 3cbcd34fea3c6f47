// The decompressor's interrupt table. Interrupts are off throughout, so it has just two gates: NMI and page fault.
#pragma once

#include "lib/types.h"

namespace quern {

// What the entry stubs leave on the stack, from the lowest address.
struct fault_frame {
    u64 r15, r14, r13, r12, rbp, rbx, r11, r10, r9, r8, rax, rcx, rdx, rsi, rdi;
    u64 error_code;
    u64 rip, cs, rflags, rsp, ss;
};

extern volatile u32 ignored_nmi_count;

extern "C" {

// Before the move every gate is empty: the loader's handlers may not outlive its descriptor table.
void load_image_idt();
void install_exception_idt();

void page_fault_entry_stub();
void nmi_entry_stub();
void count_spurious_nmi(const fault_frame* frame, u64 error_code);
}

// The kernel is free to overwrite us, so it must not inherit our handlers.
void load_null_idt();

}  // namespace quern
