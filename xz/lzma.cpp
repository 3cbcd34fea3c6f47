#include "xz/lzma.h"

#include "lib/arithmetic.h"
#include "xz/xz.h"

namespace quern::xz {
namespace {

constexpr u32 MIN_LENGTH = 2;
constexpr u32 FIRST_MIDDLE_LENGTH = MIN_LENGTH + (1 << SHORT_LENGTH_BITS);
constexpr u32 FIRST_HIGH_LENGTH = FIRST_MIDDLE_LENGTH + (1 << SHORT_LENGTH_BITS);

constexpr history AFTER_LITERAL[HISTORIES] = {
    LITERALS,
    LITERALS,
    LITERALS,
    LITERALS,
    MATCH_LITERAL_LITERAL,
    REPEAT_LITERAL_LITERAL,
    SINGLE_LITERAL_LITERAL,
    MATCH_LITERAL,
    REPEAT_LITERAL,
    SINGLE_LITERAL,
    MATCH_LITERAL,
    REPEAT_LITERAL,
};

// The low bits of a distance are coded lowest first.
u32 reversed(u32 value, u32 bits) {
    static constexpr u8 mirror[1 << MAX_NEAR_BITS] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30,
                                                      1, 17, 9, 25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31};
    return mirror[value << (MAX_NEAR_BITS - bits)];
}

// Repeats what lies between `from` and `to` until `end`, and writes less than MAX_OVERSHOOT bytes beyond that.
void repeat_by_words(const u8* from, u8* to, const u8* end) {
    constexpr i64 WORD = sizeof(u64);
    // A pattern that is shorter than a word is doubled until it is not.
    for (; to - from < WORD; to += to - from) store(to, load<u64>(from));
    do {
        store(to, load<u64>(from));
        store(to + WORD, load<u64>(from + WORD));
        from += 2 * WORD;
        to += 2 * WORD;
    } while (to < end);
}

class symbol_decoder {
public:
    symbol_decoder(lzma_model& model, const dictionary& window, const lzma_chunk& chunk)
        : coded_(chunk.in),
          in_end_(chunk.in + chunk.in_size),
          out_(chunk.out),
          out_end_(chunk.out + chunk.out_size),
          window_(window),
          model_(model) {}

    bool run() {
        while (out_ < out_end_) {
            if (coded_.next() > in_end_) return false;
            if (!coded_.bit(chances().is_copy[model_.recent][position()])) {
                decode_literal();
            } else if (!copy(coded_.bit(chances().is_repeat[model_.recent]) ? decode_repeat() : decode_match())) {
                return false;
            }
        }
        return coded_.finish(in_end_);
    }

private:
    lzma_chances& chances() { return model_.chances; }
    usize done() const { return static_cast<usize>(out_ - window_.start); }
    usize position() const { return done() & model_.position_mask; }
    bool after_copy() const { return model_.recent >= LITERAL_MATCH; }
    const u8* copy_source() const { return out_ - model_.distances[0] - 1; }

    // After a copy, the byte that would have come next says much about the one that came in its place.
    void decode_literal() {
        const usize context = (done() & model_.literal_position_mask) << 8 | (done() > 0 ? out_[-1] : 0);
        byte_trees* trees = chances().literal + (context >> model_.previous_byte_shift);
        *out_ = after_copy() ? coded_.expected_byte(*trees, *copy_source()) : low_byte(coded_.tree(trees->plain, 8));
        ++out_;
        model_.recent = AFTER_LITERAL[model_.recent];
    }

    // A match and a repeat each return their length, and make their distance the latest.

    u32 decode_match() {
        model_.recent = after_copy() ? COPY_MATCH : LITERAL_MATCH;
        const u32 length = decode_length(chances().match_length);
#pragma GCC unroll 3
        for (u32 age = REMEMBERED_DISTANCES - 1; age > 0; --age) model_.distances[age] = model_.distances[age - 1];
        model_.distances[0] = decode_distance(length);
        return length;
    }

    u32 decode_repeat() {
        u32 age = 0;
        while (age < REMEMBERED_DISTANCES - 1 && coded_.bit(chances().is_older[age][model_.recent])) {
            const u32 older = model_.distances[++age];
            model_.distances[age] = model_.distances[0];
            model_.distances[0] = older;
        }
        if (age == 0 && !coded_.bit(chances().has_length[model_.recent][position()])) {
            model_.recent = after_copy() ? COPY_REPEAT : LITERAL_SINGLE;
            return 1;
        }
        model_.recent = after_copy() ? COPY_REPEAT : LITERAL_REPEAT;
        return decode_length(chances().repeat_length);
    }

    u32 decode_length(length_chances& lengths) {
        if (!coded_.bit(lengths.beyond_low)) {
            return MIN_LENGTH + coded_.tree(lengths.low[position()], SHORT_LENGTH_BITS);
        }
        if (!coded_.bit(lengths.beyond_middle)) {
            return FIRST_MIDDLE_LENGTH + coded_.tree(lengths.middle[position()], SHORT_LENGTH_BITS);
        }
        return FIRST_HIGH_LENGTH + coded_.tree(lengths.high, LONG_LENGTH_BITS);
    }

    u32 decode_distance(u32 length) {
        const u32 slot = coded_.tree(chances().slot[min(length - MIN_LENGTH, LENGTH_CLASSES - 1)], SLOT_BITS);
        if (slot < FIRST_NEAR_SLOT) return slot;
        const u32 top = 2 + slot % 2;
        const u32 bits = slot / 2 - 1;
        if (slot < FIRST_FAR_SLOT) {
            return top << bits | reversed(coded_.tree(chances().near_bits[slot - FIRST_NEAR_SLOT], bits), bits);
        }
        // A far source has long left the cache. A prefetch cannot fault, so a wild guess does no harm.
        __builtin_prefetch(at_address(address_of(out_) - (top << bits) - coded_.guess_even_bits(bits)));
        const u32 high = coded_.even_bits(top, bits - ALIGNMENT_BITS);
        return high << ALIGNMENT_BITS | reversed(coded_.tree(chances().alignment, ALIGNMENT_BITS), ALIGNMENT_BITS);
    }

    // False when the copy would start before the dictionary or end behind the chunk.
    bool copy(usize length) {
        const auto room = static_cast<usize>(out_end_ - out_);
        if (model_.distances[0] >= min<usize>(done(), window_.size) || length > room) return false;
        const u8* from = copy_source();
        if (room - length >= MAX_OVERSHOOT) [[likely]] {
            repeat_by_words(from, out_, out_ + length);
        } else {
            for (usize i = 0; i < length; ++i) out_[i] = from[i];
        }
        out_ += length;
        return true;
    }

    range_decoder coded_;
    const u8* const in_end_;
    u8* out_;
    u8* const out_end_;
    const dictionary window_;
    lzma_model& model_;
};

}  // namespace

// With every call inlined, the two decoders are no objects in memory but variables in registers.
[[gnu::flatten]] bool decode_lzma(lzma_model& model, const dictionary& window, const lzma_chunk& chunk) {
    if (chunk.in_size < range_decoder::START_SIZE || chunk.in[0] != 0) return false;
    return symbol_decoder(model, window, chunk).run();
}

}  // namespace quern::xz
