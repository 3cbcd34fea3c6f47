// The integer types, and the ways between addresses and pointers.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace quern {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using i8 = int8_t;
using i16 = int16_t;
using i32 = int32_t;
using i64 = int64_t;
using usize = size_t;
using uptr = uintptr_t;

// Memory is mapped one to one, so an address and a pointer differ only in type.
inline uptr address_of(const volatile void* object) { return reinterpret_cast<uptr>(object); }

template <typename T = u8>
T* at_address(uptr address) {
    return reinterpret_cast<T*>(address);
}

// Reads and writes a little-endian value that need not be aligned.
template <typename T>
[[gnu::always_inline]] inline T load(const void* source) {
    T value;
    __builtin_memcpy(&value, source, sizeof value);
    return value;
}

template <typename T>
[[gnu::always_inline]] inline void store(void* destination, T value) {
    __builtin_memcpy(destination, &value, sizeof value);
}

// The number that a four- or eight-letter signature reads as in memory.
template <usize size>
consteval auto signature(const char (&text)[size]) {
    static_assert(size == sizeof(u32) + 1 || size == sizeof(u64) + 1);
    u64 value = 0;
    for (usize i = 0; i < size - 1; ++i) value |= u64{static_cast<u8>(text[i])} << (8 * i);
    if constexpr (size == sizeof(u32) + 1) {
        return static_cast<u32>(value);
    } else {
        return value;
    }
}

template <typename T, usize count>
constexpr usize count_of(const T (&)[count]) {
    return count;
}

// Statuses of the support library and the decompressor: 0, or one of these.
constexpr int ERROR_NO_MEMORY = -12;
constexpr int ERROR_INVALID = -22;
constexpr int ERROR_RANGE = -34;

}  // namespace quern
