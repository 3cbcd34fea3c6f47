/*
 * Turns the properties byte into a shift and two masks, and puts the model back to even chances.
 */
#include "xz/lzma_model.h"

namespace quern::xz {

bool lzma_model::set_properties(u8 properties) {
    // The byte holds three digits, each to a base of its own.
    constexpr u32 LC_VALUES = 9;
    constexpr u32 LP_VALUES = 5;
    const u32 lc = properties % LC_VALUES;
    const u32 lp = properties / LC_VALUES % LP_VALUES;
    const u32 pb = properties / LC_VALUES / LP_VALUES;

    // Byte 93 gives lc 3, lp 0 and pb 2: a shift of 5 and masks of 0 and 3.
    previous_byte_shift = 8 - lc;
    literal_position_mask = (1U << lp) - 1;
    position_mask = (1U << pb) - 1;
    return lc + lp <= MAX_LITERAL_CONTEXT_BITS && pb <= MAX_POSITION_BITS;
}

void lzma_model::reset() {
    recent = LITERALS;
    for (u32& distance : distances) distance = 0;
    // This relies on lzma_chances holding nothing but probabilities, so that it has no padding.
    auto* all = reinterpret_cast<probability*>(&chances);
    for (usize i = 0; i < sizeof chances / sizeof(probability); ++i) all[i] = EVEN_CHANCE;
}

}  // namespace quern::xz
