/*
 * Tests the way from the kernel command line to the stub's settings, and the parsers below it.
 * parse_stub_options leaves its results in globals, which settings() turns into one string for
 * comparison. The other tests take the parts one by one: splitting into tokens, the character
 * classes, and the readers for integers, lists and sizes. Those readers also report where they
 * stopped, so that a caller can go on from there.
 */
#include "firmware-stub/options.h"

#include "firmware-stub/graphics_option.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/option_numbers.h"
#include "firmware-stub/option_text.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

// What differs from the defaults.
std::string settings() {
    std::string text;
    if (stub_log_level != 7) text += " level=" + std::to_string(stub_log_level);
    if (opt_noinitrd) text += " noinitrd";
    if (opt_mem_encrypt != 0) text += " encrypt=" + std::to_string(opt_mem_encrypt);
    if (opt_nochunk) text += " nochunk";
    if (opt_disable_pci_dma) text += " nodma";
    if (gop_option.kind != 0) text += " video=" + std::to_string(gop_option.kind);
    // Drops the leading space; on an empty text this erases nothing.
    return text.erase(0, 1);
}

// A bare "--" ends the options, but "--=x" does not. Later words win, so "quiet" after "efi=debug"
// gives level 4, while an unknown value such as "maybe" leaves the earlier one in place. An
// unclosed quote swallows the rest of the line.
TEST(stub_options, words_take_effect_in_their_order) {
    const std::pair<std::string, const char*> cases[] = {
        {" \t ", ""},
        {"quiet=0 -- noinitrd", "level=4"},
        {"--=x noinitrd nokaslr no5lvl", "noinitrd"},
        {"Quiet quieter =quiet efi video mem_encrypt mem_encrypt=", ""},
        {"quiet \"efi=nochunk,debug\"", "level=10 nochunk"},
        {"efi=\"nochunk debug\" efi=nochunks,,debu", ""},
        {"efi=nochunk efi=novamap,debug quiet", "level=4"},
        {"efi=disable_early_pci_dma efi=nochunk", "nochunk nodma"},
        {"efi=no_disable_early_pci_dma,disable_early_pci_dma", ""},
        {"mem_encrypt=off,on", "encrypt=1"},
        {"mem_encrypt=on mem_encrypt=off mem_encrypt=maybe", "encrypt=-1"},
        {"video=efifb:auto video=efifb video=vesafb:list", "video=3"},
        {"x=\"unclosed quiet", ""},
        {"voil\xc3\xa0quiet", "level=4"},
        {std::string(2042, ' ') + "quieter noinitrd", "level=4"},
    };
    // The line with 2042 spaces is cut after 2047 bytes, which turns "quieter" into "quiet" and
    // loses "noinitrd". In "voilà" the second byte of the "à" is 0xa0, which counts as a space, so
    // "quiet" becomes a word of its own.
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        fake_firmware firmware;
        EXPECT_EQ(parse_stub_options(line.c_str()), EFI_SUCCESS);
        EXPECT_EQ(settings(), expected);
        EXPECT_TRUE(efi_spare_flag_clear());
        EXPECT_TRUE(firmware.holds_nothing());
    }
}

// The first "=" splits the token, unless it is the first character. Quotes inside a token stay in
// the text but still keep its spaces together.
TEST(stub_options, a_token_loses_only_its_outer_quotes) {
    const struct {
        std::string text;
        const char *param, *value, *rest;
    } cases[] = {
        {"a=b=c \t d", "a", "b=c", "d"}, {"a=\"b c\" d", "a", "b c", "d"},
        {"\"a b=c\"", "a b", "c", ""},   {"a\"b c\"=d\"e\"", "a\"b c\"", "d\"e\"", ""},
        {"=a", "=a", nullptr, ""},       {"a= b", "a", "", "b"},
        {"a=\"", "a", "", ""},           {"\"", "", nullptr, ""},
    };
    for (auto expected : cases) {
        SCOPED_TRACE(expected.text);
        const char *param, *value;
        EXPECT_STREQ(next_cmdline_token(expected.text.data(), param, value), expected.rest);
        EXPECT_STREQ(param, expected.param);
        // EXPECT_STREQ tells null from an empty string: "=a" has no value, while "a= b" has an
        // empty one.
        EXPECT_STREQ(value, expected.value);
    }
}

TEST(stub_options, the_class_table_covers_latin1) {
    // Each run of equal entries, by its last byte.
    const std::map<int, u8> runs = {
        {0x08, 0x08}, {0x0d, 0x28}, {0x1f, 0x08}, {0x20, 0xa0}, {0x2f, 0x10}, {0x39, 0x04}, {0x40, 0x10}, {0x46, 0x41},
        {0x5a, 0x01}, {0x60, 0x10}, {0x66, 0x42}, {0x7a, 0x02}, {0x7e, 0x10}, {0x7f, 0x08}, {0x9f, 0x00}, {0xa0, 0xa0},
        {0xbf, 0x10}, {0xd6, 0x01}, {0xd7, 0x10}, {0xde, 0x01}, {0xf6, 0x02}, {0xf7, 0x10}, {0xff, 0x02},
    };
    // lower_bound finds the first run that ends at or after the byte: 0x35 leads to the key 0x39
    // and so to 0x04. The key 0xff makes sure that there is such a run for every byte.
    for (int byte = 0; byte < 256; ++byte) EXPECT_EQ(char_class_table.of[byte], runs.lower_bound(byte)->second) << byte;
}

// The result is 0 without a number, 1 after a plain number, 2 if a comma was consumed and 3 if a
// range follows. The "-" of a range is left in the text, so "3-5" stops at "-5".
TEST(option_numbers, an_integer_says_what_follows_it) {
    const struct {
        const char* text;
        i32 result, value;
        const char* rest;
    } cases[] = {
        {nullptr, 0, 0, nullptr}, {"", 0, 0, ""},       {"-x", 0, 0, "-x"},
        {"-0x10 ", 1, -16, " "},  {"010,1", 2, 8, "1"}, {"3-5", 3, 3, "-5"},
    };
    // The copy lets read_int_option advance the text pointer without touching the table.
    for (auto [text, result, expected, rest] : cases) {
        i32 value = 0;
        EXPECT_EQ(read_int_option(text, &value), result);
        EXPECT_EQ(value, expected);
        EXPECT_STREQ(text, rest);
    }
}

// Element 0 holds the count and takes up room itself, so a room of 3 keeps two numbers. With a
// room of 0 the numbers are just counted: "1,4-6" gives 4. A huge range must stop at the room as
// well.
TEST(option_numbers, a_list_fills_no_more_than_its_room) {
    const struct {
        const char* text;
        i32 room;
        std::vector<i32> array;
        const char* rest;
    } cases[] = {
        {"1,4-6,-2 x", 6, {5, 1, 4, 5, 6, -2}, " x"},
        {"1,2,3", 3, {2, 1, 2}, "3"},
        {"1-2147483647", 3, {2, 1, 2}, ""},
        {"1,4-6", 0, {4}, ""},
        {"1", 1, {0}, "1"},
        {"7,x", 9, {1, 7}, "x"},
    };
    for (const auto& [text, room, expected, rest] : cases) {
        SCOPED_TRACE(text);
        std::vector<i32> array(expected.size());
        EXPECT_STREQ(read_int_list(text, room, array.data()), rest);
        EXPECT_EQ(array, expected);
    }
}

TEST(option_numbers, a_size_takes_one_suffix) {
    const char* end;
    // Only the "k" is used up, and the "B" is left for the caller.
    EXPECT_EQ(parse_size_with_suffix("0x10kB", &end), 16 * KiB);
    EXPECT_STREQ(end, "B");
    EXPECT_EQ(parse_size_with_suffix("12,", &end), 12);
    EXPECT_STREQ(end, ",");
    EXPECT_EQ(parse_size_with_suffix("3G", nullptr), 3 * GiB);
    EXPECT_EQ(parse_size_with_suffix("2e", nullptr), u64{2} << 60);
}

}  // namespace
}  // namespace quern
