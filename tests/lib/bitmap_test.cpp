/*
 * Checks setting, clearing and searching runs of bits in arrays of 64-bit words.
 */
#include "lib/bitmap.h"

#include <gtest/gtest.h>

namespace quern {
namespace {

TEST(bitmap, a_run_changes_exactly_its_bits_and_the_searches_find_its_ends) {
    // Covers a run across a word boundary (60 to 67), one that ends right before it (5 to 63),
    // whole words, the end of the bitmap and an empty run.
    const std::pair<u32, u32> runs[] = {{0, 1}, {60, 8}, {5, 59}, {64, 64}, {1, 190}, {128, 64}, {70, 0}};
    for (const auto& [first, count] : runs) {
        SCOPED_TRACE(testing::Message() << count << " bits from " << first);
        constexpr u64 BITS = 192;
        u64 set[3] = {}, cleared[3] = {~0UL, ~0UL, ~0UL};
        set_bit_run(set, first, count);
        clear_bit_run(cleared, first, count);
        for (u32 bit = 0; bit < BITS; ++bit) {
            const bool inside = bit >= first && bit < first + count;
            EXPECT_EQ(set[bit / 64] >> bit % 64 & 1, inside) << bit;
            EXPECT_NE(cleared[bit / 64] >> bit % 64 & 1, inside) << bit;
        }
        EXPECT_EQ(bitmap_find_next_set(set, BITS, 0), count > 0 ? first : BITS);
        EXPECT_EQ(bitmap_find_next_clear(set, BITS, first), first + count);
        // A search without a result returns the length, also when it starts there.
        EXPECT_EQ(bitmap_find_next_set(set, BITS, first + count), BITS);
    }
}

TEST(bitmap, a_search_sees_nothing_beyond_the_length) {
    const u64 bitmap[] = {1UL << 40};
    // Bit 40 is set in the same word but lies beyond the 30 bits searched.
    EXPECT_EQ(bitmap_find_next_set(bitmap, 30, 0), 30);
    EXPECT_EQ(bitmap_find_next_clear(bitmap, 64, 500), 64);
}

}  // namespace
}  // namespace quern
