// Numbers read from text. No routine here skips white space.
#pragma once

#include "lib/types.h"

namespace quern {

// As a base: "0x" selects 16, another leading "0" selects 8, anything else 10.
constexpr u32 DETECT_BASE = 0;

constexpr bool is_digit(int character) { return character >= '0' && character <= '9'; }
constexpr int to_lower(int letter) { return letter | ('a' - 'A'); }
bool isxdigit(int character);

// The value wraps. `end`, unless null, receives the first byte that was not used.
u64 string_to_u64(const char* text, const char** end, u32 base);
i64 string_to_s64(const char* text, const char** end, u32 base);
u32 decimal_to_uint(const char* text);

// The whole text must be the number, but for one leading '+' and one trailing line feed. Returns 0, ERROR_INVALID or
// ERROR_RANGE, and stores the result only with 0.
int parse_u64_strict(const char* text, u32 base, u64* result);
int parse_ulong_strict(const char* text, u32 base, unsigned long* result);

}  // namespace quern
