// What UTF-8 and UTF-16 have to know of each other.
#pragma once

#include "lib/types.h"

namespace quern {

constexpr char32_t REPLACEMENT_CHARACTER = 0xfffd;
constexpr char32_t LAST_CODE_POINT = 0x10ffff;

// A character from FIRST_PAIRED on takes two UTF-16 units, each with ten of its bits.
constexpr char32_t FIRST_PAIRED = 0x10000;
constexpr char32_t HIGH_SURROGATES = 0xd800;
constexpr char32_t LOW_SURROGATES = 0xdc00;
constexpr u32 SURROGATE_BITS = 10;

constexpr bool is_high_surrogate(char32_t unit) { return unit >> SURROGATE_BITS == HIGH_SURROGATES >> SURROGATE_BITS; }
constexpr bool is_low_surrogate(char32_t unit) { return unit >> SURROGATE_BITS == LOW_SURROGATES >> SURROGATE_BITS; }
constexpr bool is_surrogate(char32_t unit) { return is_high_surrogate(unit) || is_low_surrogate(unit); }

constexpr char32_t join_surrogates(char32_t high, char32_t low) {
    return FIRST_PAIRED + ((high - HIGH_SURROGATES) << SURROGATE_BITS) + (low - LOW_SURROGATES);
}

constexpr char16_t high_surrogate_of(char32_t character) {
    return static_cast<char16_t>(HIGH_SURROGATES + ((character - FIRST_PAIRED) >> SURROGATE_BITS));
}
constexpr char16_t low_surrogate_of(char32_t character) {
    return static_cast<char16_t>(LOW_SURROGATES + character % (1 << SURROGATE_BITS));
}

// Each byte of a UTF-8 sequence after the first is the mark and six bits of the character.
constexpr u8 UTF8_CONTINUATION_MARK = 0x80;
constexpr u32 UTF8_CONTINUATION_BITS = 6;
constexpr u8 UTF8_CONTINUATION_MASK = (1 << UTF8_CONTINUATION_BITS) - 1;
constexpr u32 UTF8_MAX_LENGTH = 4;

constexpr u32 utf8_length(char32_t character) {
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < FIRST_PAIRED ? 3 : UTF8_MAX_LENGTH;
}

}  // namespace quern
