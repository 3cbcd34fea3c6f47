// All that LZMA has learned from the symbols so far.
#pragma once

#include "xz/range_decoder.h"

namespace quern::xz {

// The kinds of the last symbols, the oldest first. A repeat is a match at one of the last four distances, and a single
// is a repeat of one byte. A copy is any of the three.
enum history : u32 {
    LITERALS,
    MATCH_LITERAL_LITERAL,
    REPEAT_LITERAL_LITERAL,
    SINGLE_LITERAL_LITERAL,
    MATCH_LITERAL,
    REPEAT_LITERAL,
    SINGLE_LITERAL,
    LITERAL_MATCH,
    LITERAL_REPEAT,
    LITERAL_SINGLE,
    COPY_MATCH,
    COPY_REPEAT,  // or single
    HISTORIES,
};

constexpr u32 MAX_POSITION_BITS = 4;
constexpr u32 MAX_LITERAL_CONTEXT_BITS = 4;
constexpr u32 POSITIONS = 1 << MAX_POSITION_BITS;
constexpr u32 REMEMBERED_DISTANCES = 4;

constexpr u32 SHORT_LENGTH_BITS = 3;
constexpr u32 LONG_LENGTH_BITS = 8;

struct length_chances {
    probability beyond_low;
    probability beyond_middle;
    bit_tree<SHORT_LENGTH_BITS> low[POSITIONS];
    bit_tree<SHORT_LENGTH_BITS> middle[POSITIONS];
    bit_tree<LONG_LENGTH_BITS> high;
};

// A distance opens with its slot, which gives its top two bits and the number of bits below them. A near distance has a
// tree for all of those, and a far one only for the lowest, its alignment. The smallest slots are whole distances.
constexpr u32 SLOT_BITS = 6;
constexpr u32 FIRST_NEAR_SLOT = 4;
constexpr u32 FIRST_FAR_SLOT = 14;
constexpr u32 MAX_NEAR_BITS = 5;
constexpr u32 ALIGNMENT_BITS = 4;
constexpr u32 LENGTH_CLASSES = 4;

struct lzma_chances {
    probability is_copy[HISTORIES][POSITIONS];
    probability is_repeat[HISTORIES];
    probability is_older[REMEMBERED_DISTANCES - 1][HISTORIES];
    probability has_length[HISTORIES][POSITIONS];
    length_chances match_length;
    length_chances repeat_length;
    bit_tree<SLOT_BITS> slot[LENGTH_CLASSES];
    bit_tree<MAX_NEAR_BITS> near_bits[FIRST_FAR_SLOT - FIRST_NEAR_SLOT];
    bit_tree<ALIGNMENT_BITS> alignment;
    byte_trees literal[1 << MAX_LITERAL_CONTEXT_BITS];
};

struct lzma_model {
    // False for a byte that names no legal lc, lp and pb.
    [[nodiscard]] bool set_properties(u8 properties);
    // Forgets everything but the properties.
    void reset();

    u32 previous_byte_shift;    // leaves the top lc bits
    u32 literal_position_mask;  // lp bits
    u32 position_mask;          // pb bits
    history recent;
    u32 distances[REMEMBERED_DISTANCES];  // the latest first, each less one
    lzma_chances chances;
};

}  // namespace quern::xz
