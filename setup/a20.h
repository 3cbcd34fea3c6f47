// The A20 gate. While it is closed, every odd megabyte of memory shows the one below it.
#pragma once

#include "lib/types.h"

namespace quern {

// Whether the gate is open, or opens within that many tries.
bool a20_probe(u32 tries);

// Returns 0 once the gate is open, and -1 when no method has opened it.
int open_a20_gate();

}  // namespace quern
