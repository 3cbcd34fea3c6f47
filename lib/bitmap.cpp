#include "lib/bitmap.h"

#include "lib/arithmetic.h"

namespace quern {
namespace {

constexpr u64 WORD_BITS = 64;
constexpr u64 ALL_BITS = ~u64{0};

// Gives the bits of [first, end) the values that they have in `pattern`.
void fill_run(u64* bitmap, u64 first, u64 end, u64 pattern) {
    while (first < end) {
        const u64 shift = first % WORD_BITS;
        const u64 count = min(end - first, WORD_BITS - shift);
        const u64 mask = ALL_BITS >> (WORD_BITS - count) << shift;
        u64& word = bitmap[first / WORD_BITS];
        word = (word & ~mask) | (pattern & mask);
        first += count;
    }
}

// Finds the first bit that differs from `background`.
u64 find_next(const u64* bitmap, u64 bit_count, u64 start, u64 background) {
    for (u64 bit = start; bit < bit_count; bit = align_down(bit, WORD_BITS) + WORD_BITS) {
        const u64 rest = (bitmap[bit / WORD_BITS] ^ background) >> (bit % WORD_BITS);
        if (rest != 0) return min(bit + static_cast<u64>(__builtin_ctzll(rest)), bit_count);
    }
    return bit_count;
}

}  // namespace

void set_bit_run(u64* bitmap, u32 first, u32 count) { fill_run(bitmap, first, u64{first} + count, ALL_BITS); }
void clear_bit_run(u64* bitmap, u32 first, u32 count) { fill_run(bitmap, first, u64{first} + count, 0); }

u64 bitmap_find_next_set(const u64* bitmap, u64 bit_count, u64 start) { return find_next(bitmap, bit_count, start, 0); }

u64 bitmap_find_next_clear(const u64* bitmap, u64 bit_count, u64 start) {
    return find_next(bitmap, bit_count, start, ALL_BITS);
}

}  // namespace quern
