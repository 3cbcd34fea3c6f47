/*
 * Formats directives into a buffer and compares the text and returned length with wanted values. A
 * table row does its formatting while it is constructed and keeps both texts, so a test only loops
 * and compares. The short-buffer test calls the formatter directly, and the last one reaches it
 * through fatal_error_fmt on a fake machine.
 */
#include "lib/format.h"

#include <random>

#include "tests/support/fake_machine.h"

namespace quern {
namespace {

using namespace std::string_literals;

struct formatted {
    template <typename... types>
    formatted(std::string wanted, const char* how, types... arguments) : expected(std::move(wanted)), format(how) {
        char buffer[100];
        // The returned length ends the copy, so a NUL from %c is compared too. It is the full
        // length even when text was cut, so a row's text must fit into the buffer.
        actual.assign(buffer, static_cast<usize>(format_to_buffer(buffer, sizeof buffer, format, arguments...)));
    }

    std::string expected, actual;
    const char* format;
};

TEST(format, directives_give_their_text) {
    const char* null = nullptr;
    // An unpaired surrogate comes out as U+FFFD. For a lone high one precision 3 still gives
    // nothing, although U+FFFD takes three bytes; it appears at 4.
    const char16_t lone_high[] = {0xd83d, 0}, lone_low[] = {0xde00, 'a', 0};
    // An unknown directive ends the output. Zero at precision 0 has no digits, and 256 as hhu
    // becomes zero first. Precision counts UTF-8 bytes and splits no character: u"a€" needs 1 + 3,
    // so %.3ls gives only the a.
    const formatted cases[] = {
        {"100%", "100%%"},
        {"a", "a%qb"},
        {"a", "a%5%b"},
        {"a", "a%zu", 1UL},
        {"a", "a%"},

        {"-0042|-42  |+5| 5", "%05d|%-05d|%+d|% i", -42, -42, 5, 5},
        {"||0", "%.0d|%.0hhu|%d", 0, 256, 0},
        {"-1 -1 255 65535", "%hhd %hd %hhu %hu", 0xff, 0xffff, -1, -1},
        {"-9223372036854775808 4294967295", "%lld %+u", INT64_MIN, -1},
        {"7   |007|7", "%*d|%.*d|%.*d", -4, 7, 3, 7, -3, 7},
        {"0x0||0XAB|0x00001f|     01f", "%#x|%#.0x|%#X|%#08x|%08.3x", 0, 0, 0xab, 0x1f, 0x1f},
        {"010 0 1777777777777777777777", "%#o %#o %lo", 8, 0, UINT64_MAX},
        {"0000000000001234|0x0000000000001234|    0000000000001234", "%p|%#p|%20p", 0x1234UL, 0x1234UL, 0x1234UL},

        {"ab|  abc|abc  ", "%.2s|%05s|%-5s", "abc", "abc", "abc"},
        {"(null)||    (null)|(null)", "%s|%.5s|%10s|%ls", null, null, null, null},
        {"\0|  x||é"s, "%c|%3.0c|%lc|%lc", 0, 'x', 0, 0xe9},

        {"aé€😀|  é", "%ls|%4ls", u"aé€😀", u"é"},
        {"|a||😀", "%.1ls|%.3ls|%.3ls|%.4ls", u"é", u"a€", u"😀", u"😀"},
        {"|\ufffd|\ufffda", "%.3ls|%.4ls|%ls", lone_high, lone_high, lone_low},
    };
    for (const auto& row : cases) EXPECT_EQ(row.actual, row.expected) << row.format;
}

TEST(format, decimal_digits_are_exact_at_every_size) {
    std::mt19937_64 random(1);
    for (u32 shift = 0; shift < 64; ++shift) {
        for (const u64 value : {UINT64_MAX >> shift, u64{1} << shift, random() >> shift}) {
            const formatted row(std::to_string(value), "%lu", value);
            EXPECT_EQ(row.actual, row.expected);
        }
    }
}

TEST(format, a_short_buffer_gets_whole_characters_and_the_full_length_is_returned) {
    // The index is the buffer size. Size 3 holds the a and a terminator but not the two bytes of
    // é, and the byte left over is zeroed; size 0 writes nothing.
    const std::string stored[] = {"####", "\0###"s, "a\0##"s, "a\0\0#"s, "aé\0"s};
    for (usize size = 0; size < count_of(stored); ++size) {
        std::string buffer = "####";
        EXPECT_EQ(format_to_buffer(buffer.data(), size, "%ls", u"aé"), 3);
        EXPECT_EQ(buffer, stored[size]) << size;
    }
}

TEST(format, text_that_the_precision_ends_needs_no_terminator) {
    const char narrow[] = {'a', 'b'};
    const char16_t wide[] = {'c', 0xe9};
    EXPECT_EQ(formatted("", "%.2s%.*ls", narrow, 3, wide).actual, "abcé");
}

TEST(format, a_fatal_message_loses_one_line_feed_and_is_cut_to_its_buffer) {
    EXPECT_TRUE(fake_machine().halts_with("code 7\n", [] { fatal_error_fmt("code %d\n\n", 7); }));
    EXPECT_TRUE(fake_machine().halts_with(std::string(1023, ' '), [] { fatal_error_fmt("%5000d\n", 7); }));
}

}  // namespace
}  // namespace quern
