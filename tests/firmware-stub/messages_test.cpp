/*
 * Checks what the stub writes to the console and how it waits for a key. stub_print handles the
 * level, the prefix and the length limit, while conout_write_utf8 turns text into the UTF-16
 * pieces that the firmware receives. The keyboard test follows the timer event from its creation
 * to its closing, on the failing paths too.
 */
#include "firmware-stub/messages.h"

#include "firmware-stub/keyboard.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

// A message is shown if its digit is below stub_log_level, so 6 passes at 7 but 7 does not. The
// byte \001 with "c" prints without a prefix, and with "8", which is no level, it stays in the
// text. The result counts neither the level nor the prefix: "n=5" gives 3.
TEST(stub_messages, the_level_decides_on_the_prefix_and_on_silence) {
    const struct {
        const char* format;
        i32 log_level;
        const char* printed;
        i32 result;
    } cases[] = {
        {"\0016n=%d", 7, "EFI stub: n=5", 3},  {"\0017n=%d", 7, "", 0},
        {"\0017n=%d", 10, "EFI stub: n=5", 3}, {"\0014n=%d", 4, "", 0},
        {"\0010n=%d", 4, "EFI stub: n=5", 3},  {"\001cn=%d", 4, "n=5", 3},
        {"\0018n=%d", 4, "\0018n=5", 5},       {"n=%d", 4, "n=5", 3},
    };
    for (const auto& [format, log_level, printed, result] : cases) {
        SCOPED_TRACE(format);
        fake_firmware firmware;
        stub_log_level = log_level;
        EXPECT_EQ(stub_print(format, 5), result);
        EXPECT_EQ(firmware.printed(), printed);
    }
}

TEST(stub_messages, a_long_message_is_cut_and_says_so) {
    fake_firmware firmware;
    const std::string longest(255, 'x');
    EXPECT_EQ(stub_print("%s", longest.c_str()), 255);
    // With the "y" the text has 256 characters, one too many. The first 255 are still printed,
    // followed by the note.
    EXPECT_EQ(stub_print("%sy", longest.c_str()), -1);
    EXPECT_EQ(firmware.printed(), longest + longest + "[Message truncated]\n");
}

TEST(stub_messages, text_reaches_the_console_as_utf16_in_pieces) {
    const auto x = [](usize count) { return std::u16string(count, 'x'); };
    // A piece is closed once it holds 126 units. A surrogate pair is not split, so 125 letters and
    // an emoji make a piece of 127. Each "\n" gains a "\r" even if one precedes it, and each byte
    // of a malformed sequence becomes a unit of its own.
    const std::pair<std::string, std::vector<std::u16string>> cases[] = {
        {"", {}},
        {"a\nb\r\n", {u"a\r\nb\r\r\n"}},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", {u"é€\U0001f600\U0010ffff"}},
        // Overlong, a surrogate, too large, no lead byte, and cut short.
        {"\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80\xff\xe2\x82", {u"\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80\xff\xe2\x82"}},
        {std::string(300, 'x'), {x(126), x(126), x(48)}},
        {std::string(125, 'x') + "\xf0\x9f\x98\x80x", {x(125) + u"\U0001f600", x(1)}},
    };
    for (const auto& [text, pieces] : cases) {
        SCOPED_TRACE(text);
        fake_firmware firmware;
        conout_write_utf8(text.c_str());
        EXPECT_EQ(firmware.output_strings, pieces);
    }
}

TEST(stub_keyboard, the_wait_ends_with_a_key_or_the_time_and_leaves_no_timer) {
    fake_firmware firmware;
    EFI_INPUT_KEY key = {};
    // The time is in microseconds and the firmware's timer counts 100 ns, so 0x100 becomes 0xa00.
    EXPECT_EQ(wait_for_keystroke(0x100, key), EFI_TIMEOUT);
    EXPECT_THAT(firmware.calls,
                ElementsAre("CreateEvent 0x80000000 0x0", "SetTimer 0x2 0xa00", "WaitForEvent 0x2", "CloseEvent"));

    firmware.key_pressed = true;
    EXPECT_EQ(wait_for_keystroke(1, key), EFI_SUCCESS);
    EXPECT_EQ(key.UnicodeChar, u'k');
    for (const char* service : {"CreateEvent", "SetTimer", "WaitForEvent", "ReadKeyStroke"}) {
        firmware.fail(service, EFI_DEVICE_ERROR);
        EXPECT_EQ(wait_for_keystroke(1, key), EFI_DEVICE_ERROR) << service;
    }
    firmware.system.ConIn = nullptr;
    EXPECT_EQ(wait_for_keystroke(1, key), EFI_UNSUPPORTED);
    // Covers all the calls above, so the event must be closed after a key and after each failure
    // as well.
    EXPECT_TRUE(firmware.holds_nothing());
}

}  // namespace
}  // namespace quern
