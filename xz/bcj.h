// The x86 branch filter. The encoder made the targets of calls and jumps absolute, so that they repeat; this undoes it.
#pragma once

#include "lib/types.h"

namespace quern::xz {

void undo_bcj(u8* block, usize size);

}  // namespace quern::xz
