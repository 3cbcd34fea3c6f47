#include "lib/number.h"

namespace quern {
namespace {

constexpr u32 NOT_A_DIGIT = UINT32_MAX;

u32 digit_value(int character) {
    if (is_digit(character)) return static_cast<u32>(character - '0');
    const int letter = to_lower(character);
    return letter >= 'a' && letter <= 'f' ? static_cast<u32>(letter - 'a' + 10) : NOT_A_DIGIT;
}

// Settles the base, and moves the cursor past a hexadecimal prefix.
u32 select_base(const char*& cursor, u32 base) {
    const bool prefixed = cursor[0] == '0' && to_lower(cursor[1]) == 'x';
    if (base == DETECT_BASE) {
        if (cursor[0] != '0') return 10;
        base = prefixed && isxdigit(cursor[2]) ? 16 : 8;
    }
    if (base == 16 && prefixed) cursor += 2;
    return base;
}

}  // namespace

bool isxdigit(int character) { return digit_value(character) != NOT_A_DIGIT; }

u64 string_to_u64(const char* text, const char** end, u32 base) {
    base = select_base(text, base);
    u64 value = 0;
    for (u32 digit; (digit = digit_value(*text)) < base; ++text) value = value * base + digit;
    if (end) *end = text;
    return value;
}

i64 string_to_s64(const char* text, const char** end, u32 base) {
    return static_cast<i64>(*text == '-' ? -string_to_u64(text + 1, end, base) : string_to_u64(text, end, base));
}

u32 decimal_to_uint(const char* text) { return static_cast<u32>(string_to_u64(text, nullptr, 10)); }

int parse_u64_strict(const char* text, u32 base, u64* result) {
    if (*text == '+') ++text;
    base = select_base(text, base);
    if (digit_value(*text) >= base) return ERROR_INVALID;

    u64 value = 0;
    for (u32 digit; (digit = digit_value(*text)) < base; ++text) {
        if (__builtin_mul_overflow(value, base, &value) || __builtin_add_overflow(value, digit, &value)) {
            return ERROR_RANGE;
        }
    }
    if (*text == '\n') ++text;
    if (*text != '\0') return ERROR_INVALID;
    *result = value;
    return 0;
}

int parse_ulong_strict(const char* text, u32 base, unsigned long* result) {
    u64 value;
    if (int status = parse_u64_strict(text, base, &value); status != 0) return status;
    // In real mode a long has 32 bits.
    const auto narrowed = static_cast<unsigned long>(value);
    if (narrowed != value) return ERROR_RANGE;
    *result = narrowed;
    return 0;
}

}  // namespace quern
