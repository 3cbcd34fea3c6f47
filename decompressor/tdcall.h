// The seam to the TDX module. Each routine puts the leaf in RAX, executes TDCALL and returns RAX, the module's status.
#pragma once

#include "lib/types.h"

namespace quern {

// tdcall.S walks the slots in this order.
struct tdx_call_args {
    u64 rcx, rdx, r8, r9, r10, r11;
    u64 r12, r13, r14, r15, rbx, rdi, rsi;
};

extern "C" {

// Loads the first six slots.
u64 tdcall_inputs_only(u64 leaf, tdx_call_args* args);
// Loads the first six slots and stores them back.
u64 tdcall_with_outputs(u64 leaf, tdx_call_args* args);
// Loads all slots and stores them back, and leaves no value of the host's in a register.
u64 tdvmcall_raw(u64 leaf, tdx_call_args* args);
}

}  // namespace quern
