// LZMA: literals and matches, range coded under a model that lives on from chunk to chunk.
#pragma once

#include "xz/range_decoder.h"

namespace quern::xz {

// The input is tested once a symbol, so this many bytes behind a chunk must be readable. The longest symbol has 22
// modelled bits that cost 6.05 bits at worst, and 26 even ones.
constexpr usize LZMA_READ_AHEAD = 20;

constexpr u32 MAX_POSITION_BITS = 4;
constexpr u32 MAX_LITERAL_CONTEXT_BITS = 4;
constexpr u32 POSITIONS = 1 << MAX_POSITION_BITS;
constexpr u32 STATES = 12;

constexpr u32 SHORT_LENGTH_BITS = 3;
constexpr u32 LONG_LENGTH_BITS = 8;
constexpr u32 LENGTH_CLASSES = 4;
constexpr u32 SLOT_BITS = 6;
constexpr u32 FIRST_FAR_SLOT = 14;
constexpr u32 MAX_NEAR_BITS = 5;
constexpr u32 ALIGNMENT_BITS = 4;

// The root is node 1, and node n has the children 2n and 2n + 1.
template <u32 bits>
using bit_tree = probability[1 << bits];

struct length_model {
    probability beyond_low;
    probability beyond_middle;
    bit_tree<SHORT_LENGTH_BITS> low[POSITIONS];
    bit_tree<SHORT_LENGTH_BITS> middle[POSITIONS];
    bit_tree<LONG_LENGTH_BITS> high;
};

struct literal_model {
    bit_tree<8> plain;
    bit_tree<8> expecting[2];
};

struct lzma_model {
    probability is_match[STATES][POSITIONS];
    probability is_repeat[STATES];
    probability is_older[3][STATES];
    probability is_long_repeat[STATES][POSITIONS];
    length_model match_length;
    length_model repeat_length;
    bit_tree<SLOT_BITS> slot[LENGTH_CLASSES];
    bit_tree<MAX_NEAR_BITS> near_distance[FIRST_FAR_SLOT];
    bit_tree<ALIGNMENT_BITS> alignment;
    literal_model literal[1 << MAX_LITERAL_CONTEXT_BITS];
};

struct lzma_state {
    u32 previous_byte_bits;     // lc
    u32 literal_position_mask;  // from lp
    u32 position_mask;          // from pb
    u32 history;
    u32 distances[4];  // the latest first, each less one
    lzma_model model;
};

// The output that matches may copy from.
struct dictionary {
    const u8* start;
    u32 size;
};

struct lzma_chunk {
    const u8* in;
    usize in_size;
    u8* out;
    usize out_size;
};

// False for a byte that names no legal lc, lp and pb.
[[nodiscard]] bool set_lzma_properties(lzma_state& state, u8 properties);
void reset_lzma(lzma_state& state);

// True when exactly the chunk's input gives exactly its output.
[[nodiscard]] bool decode_lzma(lzma_state& state, const dictionary& window, const lzma_chunk& chunk);

}  // namespace quern::xz
