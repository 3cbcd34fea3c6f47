// Sizes, rounding and halves.
#pragma once

#include "lib/types.h"

namespace quern {

constexpr u64 KiB = 1024;
constexpr u64 MiB = 1024 * KiB;
constexpr u64 GiB = 1024 * MiB;

template <typename T>
constexpr T min(T a, T b) {
    return b < a ? b : a;
}

template <typename T>
constexpr T max(T a, T b) {
    return a < b ? b : a;
}

constexpr bool is_power_of_two(u64 value) { return value != 0 && (value & (value - 1)) == 0; }

// An alignment is a power of two.
constexpr u64 align_down(u64 value, u64 alignment) { return value & ~(alignment - 1); }
constexpr u64 align_up(u64 value, u64 alignment) { return align_down(value + alignment - 1, alignment); }
constexpr bool is_aligned(u64 value, u64 alignment) { return (value & (alignment - 1)) == 0; }

// Exact for every value: nothing is added before the division, so nothing can wrap.
constexpr u64 divide_rounding_up(u64 value, u64 divisor) { return value / divisor + (value % divisor != 0); }

constexpr u8 low_byte(u32 value) { return static_cast<u8>(value); }
constexpr u8 high_byte(u16 value) { return static_cast<u8>(value >> 8); }

constexpr u32 low_half(u64 value) { return static_cast<u32>(value); }
constexpr u32 high_half(u64 value) { return static_cast<u32>(value >> 32); }
constexpr u64 join_halves(u32 high, u32 low) { return u64{high} << 32 | low; }

}  // namespace quern
