// The range decoder: it turns input bytes into bits, each by a probability that learns from the bits it has seen.
//
// It never looks for the end of its input; its user does, once a symbol. Each bit must wait for the range that the last
// one left, so the work is arranged to keep all else off that chain: loads come one bit ahead, and choices are moves.
#pragma once

#include "lib/arithmetic.h"
#include "xz/select.h"

namespace quern::xz {

// The chance that the next bit is 0, in 2048ths.
using probability = u16;
constexpr u32 PROBABILITY_BITS = 11;
constexpr u32 CERTAIN = 1 << PROBABILITY_BITS;
constexpr probability EVEN_CHANCE = CERTAIN / 2;

// A number is coded as a walk down a tree of probabilities. The root is node 1, and node n has the children 2n and
// 2n + 1, so a node's number is a 1 followed by the bits that lead to it.
template <u32 bits>
using bit_tree = probability[1 << bits];

// While a byte agrees with the one that was expected, each of its bits has its own probability: in `expecting`, under
// the node that the expected bit leads to.
struct byte_trees {
    bit_tree<8> plain;
    bit_tree<9> expecting;
};

class range_decoder {
public:
    // The input opens with a zero and the first code.
    static constexpr usize START_SIZE = 1 + sizeof(u32);

    explicit range_decoder(const u8* in) : next_(in + START_SIZE), code_(__builtin_bswap32(load<u32>(in + 1))) {}

    const u8* next() const { return next_; }

    // True when the encoder stopped just here.
    bool finish(const u8* end) {
        refill();
        return next_ == end && code_ == 0;
    }

    // For a bit that the caller branches on anyway.
    bool bit(probability& home) {
        const u32 chance = home;
        const u32 bound = refill() * chance;
        if (code_ < bound) {
            range_ = bound;
            home = learn(chance, IS_ZERO);
            return false;
        }
        range_ -= bound;
        code_ -= bound;
        home = learn(chance, IS_ONE);
        return true;
    }

    // The first bit is the highest.
    u32 tree(probability* nodes, u32 bits) {
        walk at = {.node = 1, .chance = nodes[1]};
        for (u32 level = 1; level < bits; ++level) descend(at, nodes[at.node], nodes);
        step(at, nodes[at.node]);
        return low_half(at.node) - (1U << bits);
    }

    // It walks the plain tree, and takes the other tree's probability for as long as it is on the expected path. That
    // path is known from the start, so none of its loads waits for a bit.
    u8 expected_byte(byte_trees& trees, u8 expected) {
        const usize path = 1U << 8 | expected;
        probability* home = trees.expecting + (path >> 7);
        walk at = {.node = 1, .chance = *home};
#pragma GCC unroll 7
        for (u32 bits_left = 7; bits_left > 0; --bits_left) {
            descend(at, *home, trees.plain);
            home = trees.plain + at.node;
            probability* const on_path = trees.expecting + (path >> (bits_left - 1));
            const u32 off_path = low_half(at.node - (path >> bits_left));
            replace_if_below<u32, probability*>(off_path, 1, {at.chance, *on_path}, {home, on_path});
        }
        step(at, *home);
        return static_cast<u8>(at.node);
    }

    // Bits without a model, each of which halves the range. They are shifted into `value`.
    u32 even_bits(u32 value, u32 bits) {
        do {
            range_ = refill(1);
            const u32 code = code_;
            const u32 with_zero = 2 * value;
            code_ -= range_;
            value = with_zero + 1;
            replace_if_below(code, range_, {code_, code}, {value, with_zero});
        } while (--bits > 0);
        return value;
    }

    // About what that many even bits will be, long before they are decoded: they tell where in the range the code lies.
    u64 guess_even_bits(u32 bits) const { return (u64{code_} << bits) / range_; }

private:
    static constexpr u32 MIN_RANGE = 1 << 24;
    static constexpr u32 LEARNING_SHIFT = 5;

    // A decoded bit as a mask.
    static constexpr i64 IS_ZERO = -1;
    static constexpr i64 IS_ONE = 0;

    struct walk {
        usize node;
        u32 chance;  // the node's, already loaded
    };

    // Moves a 32nd of the way to 0 or to certainty. The second target stands short by what makes the shift, which
    // rounds down, round towards no change.
    static probability learn(u32 chance, i64 bit) {
        constexpr i64 target_after_zero = CERTAIN - ((1 << LEARNING_SHIFT) - 1);
        return static_cast<probability>(chance - ((chance - (bit & target_after_zero)) >> LEARNING_SHIFT));
    }

    // Takes in a byte if the range has become narrow. Returns range >> shift, which it can have a cycle sooner than the
    // caller could.
    u32 refill(u32 shift = PROBABILITY_BITS) {
        u32 part = range_ >> shift;
        const u32 refilled_part = shift < 8 ? range_ << (8 - shift) : range_ >> (shift - 8);
        const i64 narrow = replace_if_below(range_, MIN_RANGE, {part, refilled_part}, {code_, code_ << 8 | *next_});
        range_ <<= narrow & 8;
        next_ -= narrow;
        return part;
    }

    // One bit of a walk. `home` is where its probability is kept; the next bit's is one of the other two.
    void step(walk& at, probability& home, u32 after_zero = 0, u32 after_one = 0) {
        const u32 chance = at.chance;
        const u32 bound = refill() * chance;
        range_ -= bound;
        at.chance = after_one;
        const i64 bit = replace_if_below(code_, bound, {range_, bound}, {at.chance, after_zero});
        code_ = min(code_, code_ - bound);  // after a 0 the difference wraps around
        at.node = 2 * at.node + static_cast<usize>(1 + bit);
        home = learn(chance, bit);
    }

    void descend(walk& at, probability& home, const probability* nodes) {
        step(at, home, nodes[2 * at.node], nodes[2 * at.node + 1]);
    }

    const u8* next_;
    u32 code_;
    u32 range_ = UINT32_MAX;
};

}  // namespace quern::xz
