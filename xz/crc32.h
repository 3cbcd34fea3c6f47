// The reflected CRC-32 that guards every part of a stream.
#pragma once

#include "lib/types.h"

namespace quern::xz {

// `crc` is that of the bytes before these.
u32 crc32(const void* data, usize size, u32 crc = 0);

}  // namespace quern::xz
