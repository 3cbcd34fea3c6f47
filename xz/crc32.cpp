#include "xz/crc32.h"

#include "lib/arithmetic.h"
#include "xz/xz.h"

namespace quern::xz {
namespace {

constexpr u32 POLYNOMIAL = 0xedb88320;
constexpr usize STEP = 16;

// table[n][byte] is what a byte leaves in the remainder once n more bytes have followed it.
u32 table[STEP][256];

u32 add_byte(u32 remainder, u8 byte) { return table[0][low_byte(remainder) ^ byte] ^ remainder >> 8; }

// Only the first four bytes meet the old remainder. They come last, so that the other lookups need not wait for it.
u32 add_step(u32 remainder, const u8* bytes) {
    const u32 head = remainder ^ load<u32>(bytes);
    u32 sum = 0;
#pragma GCC unroll 16
    for (usize i = sizeof head; i < STEP; ++i) sum ^= table[STEP - 1 - i][bytes[i]];
#pragma GCC unroll 4
    for (usize i = 0; i < sizeof head; ++i) sum ^= table[STEP - 1 - i][low_byte(head >> 8 * i)];
    return sum;
}

}  // namespace

void init_crc32_table() {
    for (u32 byte = 0; byte < count_of(table[0]); ++byte) {
        u32 remainder = byte;
        for (u32 bit = 0; bit < 8; ++bit) remainder = remainder >> 1 ^ (remainder & 1 ? POLYNOMIAL : 0);
        table[0][byte] = remainder;
    }
    for (usize n = 1; n < STEP; ++n) {
        for (u32 byte = 0; byte < count_of(table[n]); ++byte) table[n][byte] = add_byte(table[n - 1][byte], 0);
    }
}

u32 crc32(const void* data, usize size, u32 crc) {
    const auto* bytes = static_cast<const u8*>(data);
    u32 remainder = ~crc;
    for (; size >= STEP; size -= STEP, bytes += STEP) remainder = add_step(remainder, bytes);
    for (; size > 0; --size) remainder = add_byte(remainder, *bytes++);
    return ~remainder;
}

}  // namespace quern::xz
