// Life in an Intel TDX guest: ports belong to the host, and memory must be accepted before it is touched.
#pragma once

#include "decompressor/tdcall.h"

namespace quern {

bool has_tdx_signature();

// In a TDX guest, replaces the routines of early_port_io_table. It must come before any port I/O.
void detect_tdx_guest();

// Sends a request to the host and returns the host's status. Halts when the module itself refuses.
u64 tdvmcall_checked(tdx_call_args& request);

u8 tdx_pio_read8(u16 port);
void tdx_pio_write8(u8 value, u16 port);
void tdx_pio_write16(u16 value, u16 port);

// Accepts [start, end) with the largest pages that the module takes. False when a part cannot be accepted.
bool tdx_accept_range(u64 start, u64 end);

}  // namespace quern
