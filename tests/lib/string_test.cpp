/*
 * Holds the string and memory functions against the host's own or against fixed results. The
 * copies run on a fake machine, because memcpy also prints a warning there when its ranges overlap
 * in the risky direction. The comparisons and searches need no machine.
 */
#include "lib/string.h"

#include <cstring>

#include "lib/memory.h"
#include "tests/support/fake_machine.h"
#include "tests/support/kernel_builder.h"

namespace quern {
namespace {

TEST(memory, copies_are_right_at_every_overlap_and_only_memcpy_warns_of_the_unsafe_ones) {
    constexpr usize SOURCE = 24;
    for (const usize size : {0U, 1U, 8U, 21U}) {
        // The source lies in the middle of 72 bytes, so the destination passes it from below to
        // above, and even the last one, 48 + 21, stays inside.
        for (usize destination = 0; destination <= 2 * SOURCE; ++destination) {
            SCOPED_TRACE(testing::Message() << size << " bytes to " << destination);
            fake_machine machine;
            machine.open_console();
            bytes expected = noise(3 * SOURCE), moved = expected, copied = expected;
            std::memmove(&expected[destination], &expected[SOURCE], size);

            EXPECT_EQ(memmove(&moved[destination], &moved[SOURCE], size), &moved[destination]);
            EXPECT_EQ(memcpy(&copied[destination], &copied[SOURCE], size), &copied[destination]);
            EXPECT_EQ(moved, expected);
            EXPECT_EQ(copied, expected);
            // Only a destination inside the source counts: with 8 bytes that is 25 to 31. An
            // overlap from below brings no warning, and the bytes must be right in either case.
            const bool unsafe = destination > SOURCE && destination < SOURCE + size;
            EXPECT_EQ(machine.console(), unsafe ? "\n\nAvoiding potentially unsafe overlapping memcpy()!\n\n" : "");
        }
    }
}

TEST(string, each_comparison_has_its_own_kind_of_result) {
    // strcmp gives the difference of the unsigned bytes, 0 - 98 for "a" against "ab"; strncmp
    // gives only its sign. memcmp and bcmp give 1 for any difference, whichever side is larger,
    // and look past a NUL.
    const struct {
        const char *a, *b;
        usize limit;
        int strcmp, strncmp, memcmp;
    } cases[] = {
        {"abc", "abc", 4, 0, 0, 0},   {"a", "ab", 2, -98, -1, 1},     {"abc", "abd", 2, -1, 0, 0},
        {"abd", "abc", 3, 1, 1, 1},   {"\xff", "\x01", 1, 254, 1, 1}, {"a", "b", 0, -1, 0, 0},
        {"a\0x", "a\0y", 3, 0, 0, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.a << " against " << row.b);
        EXPECT_EQ(strcmp(row.a, row.b), row.strcmp);
        EXPECT_EQ(strncmp(row.a, row.b, row.limit), row.strncmp);
        EXPECT_EQ(memcmp(row.a, row.b, row.limit), row.memcmp);
        EXPECT_EQ(bcmp(row.a, row.b, row.limit), row.memcmp);
    }
}

TEST(string, searches_agree_with_the_host) {
    const char* text = "aababc";
    for (const char* needle : {"", "a", "abc", "aababc", "aababcd", "cb"}) {
        EXPECT_EQ(strstr(text, needle), std::strstr(text, needle)) << needle;
    }
    // Only the low byte of the character counts, so 0x100 + 'c' finds the c, and 0 finds the
    // terminator.
    for (const int character : {int{'b'}, int{'z'}, 0, 0x100 + 'c'}) {
        EXPECT_EQ(strchr(text, character), std::strchr(text, character)) << character;
    }
    const char unterminated[] = {'a', 'b'};
    EXPECT_EQ(strnlen(unterminated, 2), 2);
    EXPECT_EQ(strnlen(text, 9), 6);
}

}  // namespace
}  // namespace quern
