// Bitmaps of 64-bit words: bit i is bit i % 64 of word i / 64. Only words that hold a bit in question are touched.
#pragma once

#include "lib/types.h"

namespace quern {

void set_bit_run(u64* bitmap, u32 first, u32 count);
void clear_bit_run(u64* bitmap, u32 first, u32 count);

// The first such bit in [start, bit_count), or bit_count when there is none.
u64 bitmap_find_next_set(const u64* bitmap, u64 bit_count, u64 start);
u64 bitmap_find_next_clear(const u64* bitmap, u64 bit_count, u64 start);

}  // namespace quern
