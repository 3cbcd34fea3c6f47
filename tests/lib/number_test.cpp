/*
 * Runs the number readers over tables of text: the lenient ones report where they stopped, the
 * strict one returns a status and writes its result only on success.
 */
#include "lib/number.h"

#include <gtest/gtest.h>

namespace quern {
namespace {

TEST(number, reading_stops_at_the_first_byte_that_is_no_digit) {
    // Base 0 takes 0x as a prefix only if a hexadecimal digit follows, so "0x" uses one byte,
    // while base 16 skips it anyway. Letters after f are no digits even in base 36. Overflow
    // wraps: 2^64 + 1 reads as 1.
    const struct {
        const char* text;
        u32 base;
        i64 value;
        int used;
    } cases[] = {
        {"0x1F", 0, 31, 4}, {"0X1f,", 0, 31, 4}, {"0x", 0, 0, 1},  {"017", 0, 15, 3},
        {"09", 0, 0, 1},    {"0xg", 16, 0, 2},   {"1f", 10, 1, 1}, {"fg", 36, 15, 1},
        {"-5", 10, -5, 2},  {"+5", 10, 0, 0},    {" 5", 10, 0, 0}, {"18446744073709551617", 0, 1, 20},
    };
    for (const auto& [text, base, value, used] : cases) {
        SCOPED_TRACE(text);
        const char* end = nullptr;
        EXPECT_EQ(string_to_s64(text, &end, base), value);
        EXPECT_EQ(end - text, used);
    }
    EXPECT_EQ(decimal_to_uint("04294967298x"), 2);
}

TEST(number, a_strict_parse_takes_the_whole_text_or_leaves_the_result_alone) {
    constexpr u64 UNTOUCHED = 77;
    // One line feed at the end and one leading plus are allowed. Too large a value gives -34,
    // malformed text -22.
    const struct {
        const char* text;
        int status;
        u64 value;
    } cases[] = {
        {"123\n", 0, 123},
        {"+0x10", 0, 16},
        {"18446744073709551615", 0, UINT64_MAX},
        {"18446744073709551616", -34, UNTOUCHED},
        {"0x10000000000000000", -34, UNTOUCHED},
        {"123\n\n", -22, UNTOUCHED},
        {"", -22, UNTOUCHED},
        {"-1", -22, UNTOUCHED},
        {" 1", -22, UNTOUCHED},
    };
    for (const auto& [text, status, value] : cases) {
        SCOPED_TRACE(text);
        u64 result = UNTOUCHED;
        EXPECT_EQ(parse_ulong_strict(text, DETECT_BASE, &result), status);
        EXPECT_EQ(result, value);
    }
}

}  // namespace
}  // namespace quern
