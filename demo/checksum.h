// The checksum that the demo kernel prints, and that the tests work out for themselves: 32-bit FNV-1a.
#pragma once

#include "lib/types.h"

namespace quern::demo {

constexpr u32 checksum(const u8* bytes, usize size) {
    constexpr u32 OFFSET_BASIS = 0x811c9dc5;
    constexpr u32 PRIME = 0x01000193;
    u32 sum = OFFSET_BASIS;
    for (usize i = 0; i < size; ++i) sum = (sum ^ bytes[i]) * PRIME;
    return sum;
}

}  // namespace quern::demo
