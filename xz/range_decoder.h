// The range decoder: it turns input bytes into bits, each by a probability that learns from the bits it has seen.
//
// It never looks for the end of its input. Its user does, once a symbol.
#pragma once

#include "lib/types.h"

namespace quern::xz {

// The chance that the next bit is 0, in 2048ths.
using probability = u16;
constexpr u32 PROBABILITY_BITS = 11;
constexpr u32 CERTAIN = 1 << PROBABILITY_BITS;
constexpr probability EVEN_CHANCE = CERTAIN / 2;

class range_decoder {
public:
    // The input opens with a zero and the first code.
    static constexpr usize START_SIZE = 1 + sizeof(u32);

    explicit range_decoder(const u8* in) : next_(in + START_SIZE), code_(__builtin_bswap32(load<u32>(in + 1))) {}

    const u8* next() const { return next_; }
    bool is_finished() const { return code_ == 0; }

    [[gnu::always_inline]] bool bit(probability& chance) {
        const u32 bound = (range_ >> PROBABILITY_BITS) * chance;
        const bool one = code_ >= bound;
        if (one) {
            range_ -= bound;
            code_ -= bound;
            chance = static_cast<probability>(chance - (chance >> LEARNING_SHIFT));
        } else {
            range_ = bound;
            chance = static_cast<probability>(chance + ((CERTAIN - chance) >> LEARNING_SHIFT));
        }
        refill();
        return one;
    }

    [[gnu::always_inline]] u32 tree(probability* nodes, u32 bits) {
        u32 node = 1;
        for (u32 i = 0; i < bits; ++i) node = 2 * node + bit(nodes[node]);
        return node - (1 << bits);
    }

    [[gnu::always_inline]] u32 reverse_tree(probability* nodes, u32 bits) {
        u32 node = 1;
        u32 value = 0;
        for (u32 i = 0; i < bits; ++i) {
            node = 2 * node + bit(nodes[node]);
            value |= (node & 1) << i;
        }
        return value;
    }

    [[gnu::always_inline]] u32 even_bits(u32 bits) {
        u32 value = 0;
        for (; bits > 0; --bits) {
            range_ >>= 1;
            const bool one = code_ >= range_;
            code_ -= one ? range_ : 0;
            value = 2 * value + one;
            refill();
        }
        return value;
    }

private:
    static constexpr u32 LEARNING_SHIFT = 5;
    static constexpr u32 MIN_RANGE = 1 << 24;

    [[gnu::always_inline]] void refill() {
        if (range_ >= MIN_RANGE) return;
        range_ <<= 8;
        code_ = code_ << 8 | *next_++;
    }

    const u8* next_;
    u32 code_;
    u32 range_ = UINT32_MAX;
};

}  // namespace quern::xz
