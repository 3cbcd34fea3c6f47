#include "xz/lzma.h"

#include "lib/arithmetic.h"

namespace quern::xz {
namespace {

constexpr u32 MIN_LENGTH = 2;
constexpr u32 FIRST_NEAR_SLOT = 4;
constexpr u32 FIRST_AFTER_MATCH = 7;
constexpr u8 AFTER_LITERAL[STATES] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};

[[gnu::always_inline]] inline u32 decode_length(range_decoder& range, length_model& model, usize position) {
    constexpr u32 short_lengths = 1 << SHORT_LENGTH_BITS;
    if (!range.bit(model.beyond_low)) return MIN_LENGTH + range.tree(model.low[position], SHORT_LENGTH_BITS);
    if (!range.bit(model.beyond_middle)) {
        return MIN_LENGTH + short_lengths + range.tree(model.middle[position], SHORT_LENGTH_BITS);
    }
    return MIN_LENGTH + 2 * short_lengths + range.tree(model.high, LONG_LENGTH_BITS);
}

[[gnu::always_inline]] inline u32 decode_distance(range_decoder& range, lzma_model& model, u32 length) {
    const u32 slot = range.tree(model.slot[min(length - MIN_LENGTH, LENGTH_CLASSES - 1)], SLOT_BITS);
    if (slot < FIRST_NEAR_SLOT) return slot;
    const u32 low_bits = slot / 2 - 1;
    const u32 base = (2 + slot % 2) << low_bits;
    if (slot < FIRST_FAR_SLOT) return base + range.reverse_tree(model.near_distance[slot], low_bits);
    const u32 middle = range.even_bits(low_bits - ALIGNMENT_BITS) << ALIGNMENT_BITS;
    return base + middle + range.reverse_tree(model.alignment, ALIGNMENT_BITS);
}

[[gnu::always_inline]] inline u32 decode_expected_literal(range_decoder& range, literal_model& model, u32 expected) {
    u32 node = 1;
    bool agrees = true;
    for (u32 i = 8; i-- > 0;) {
        const bool expected_bit = expected >> i & 1;
        const bool bit = range.bit(agrees ? model.expecting[expected_bit][node] : model.plain[node]);
        agrees &= bit == expected_bit;
        node = 2 * node + bit;
    }
    return node;
}

}  // namespace

bool set_lzma_properties(lzma_state& state, u8 properties) {
    const u32 lc = properties % 9U, lp = properties / 9U % 5, pb = properties / 45U;
    state.previous_byte_bits = lc;
    state.literal_position_mask = (1U << lp) - 1;
    state.position_mask = (1U << pb) - 1;
    return lc + lp <= MAX_LITERAL_CONTEXT_BITS && pb <= MAX_POSITION_BITS;
}

void reset_lzma(lzma_state& state) {
    state.history = 0;
    for (u32& distance : state.distances) distance = 0;
    auto* chances = reinterpret_cast<probability*>(&state.model);
    for (usize i = 0; i < sizeof state.model / sizeof *chances; ++i) chances[i] = EVEN_CHANCE;
}

bool decode_lzma(lzma_state& state, const dictionary& window, const lzma_chunk& chunk) {
    if (chunk.in_size < range_decoder::START_SIZE || chunk.in[0] != 0) return false;
    range_decoder range(chunk.in);
    lzma_model& model = state.model;
    u32* const distances = state.distances;
    u32& history = state.history;
    const u8* const in_end = chunk.in + chunk.in_size;
    u8* const out_end = chunk.out + chunk.out_size;
    for (u8* out = chunk.out; out < out_end;) {
        if (range.next() > in_end) return false;
        const auto done = static_cast<usize>(out - window.start);
        const usize position = done & state.position_mask;
        const bool after_match = history >= FIRST_AFTER_MATCH;
        if (!range.bit(model.is_match[history][position])) {
            const usize context = (done & state.literal_position_mask) << 8 | (done > 0 ? out[-1] : 0);
            literal_model& literal = model.literal[context >> (8 - state.previous_byte_bits)];
            *out = low_byte(after_match ? decode_expected_literal(range, literal, *(out - distances[0] - 1))
                                        : range.tree(literal.plain, 8));
            ++out;
            history = AFTER_LITERAL[history];
            continue;
        }
        u32 length = 1;
        if (!range.bit(model.is_repeat[history])) {
            length = decode_length(range, model.match_length, position);
            for (u32 i = 3; i > 0; --i) distances[i] = distances[i - 1];
            distances[0] = decode_distance(range, model, length);
            history = after_match ? 10 : 7;
        } else {
            u32 age = 0;
            for (; age < 3 && range.bit(model.is_older[age][history]); ++age) {
                const u32 older = distances[age + 1];
                distances[age + 1] = distances[0];
                distances[0] = older;
            }
            if (age > 0 || range.bit(model.is_long_repeat[history][position])) {
                length = decode_length(range, model.repeat_length, position);
            }
            history = after_match ? 11 : length == 1 ? 9 : 8;
        }
        if (distances[0] >= min<usize>(done, window.size) || length > out_end - out) return false;
        for (const u8* from = out - distances[0] - 1; length > 0; --length) *out++ = *from++;
    }
    return range.next() == in_end && range.is_finished();
}

}  // namespace quern::xz
