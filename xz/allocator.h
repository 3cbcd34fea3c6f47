// What the decoder needs from above: memory for its state, aligned to 8 and not cleared. Whoever links it defines both.
#pragma once

#include "lib/types.h"

namespace quern::xz {

void* allocate(usize size);
void release(void* memory);

}  // namespace quern::xz
