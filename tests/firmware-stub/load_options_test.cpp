#include "firmware-stub/load_options.h"

#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

using namespace std::string_literals;

std::string command_line_of(fake_firmware& firmware) {
    u32 size = 0;
    const char* line = load_options_to_cmdline(firmware.image, size);
    EXPECT_EQ(firmware.allocations.at(address_of(line)).size, size);
    return line;
}

TEST(load_options, become_utf8_and_are_cut_between_words) {
    const auto x = [](usize count) { return std::u16string(count, 'x'); };
    const struct {
        std::u16string options;
        std::string line;
        bool too_long;
    } cases[] = {
        {u"", ""},
        {u"a \"é\" €\U0001f600", "a \"é\" €\U0001f600"},
        {u"a\nb", "a"},
        {u"a\0b"s, "a"},
        {u"a\xd800", "a"},
        {u"a\xd800\n", "a"},
        {u"\xd800z\xdc00", "\ufffdz\ufffd"},
        {u"a " + x(2045), "a " + narrow(x(2045))},
        {u"a b\t" + x(2044), "a b", true},
        {u"a \"b c\"\u00a0" + x(2040), "a", true},
        {x(2046) + u"é", "", true},
    };
    for (const auto& [options, line, too_long] : cases) {
        SCOPED_TRACE(line);
        fake_firmware firmware;
        firmware.set_load_options(options);
        EXPECT_EQ(command_line_of(firmware), line);
        const std::string message = "Command line is too long: truncated to " + std::to_string(line.size()) + " bytes";
        EXPECT_EQ(firmware.printed(), too_long ? error(message) : "");
    }

    fake_firmware firmware;
    firmware.set_load_options(bytes{'a', 0, 'b'});
    EXPECT_EQ(command_line_of(firmware), "a");
}

// Active and hidden, described as "D", with a path of an end-of-instance node, another node and the end.
const bytes boot_option = {9, 0x1f, 0, 0, 14, 0, 'D', 0, 0, 0, 0x7f, 1, 4, 0, 1, 1, 6, 0, 0, 0, 0x7f, 0xff, 4, 0};

TEST(load_options, a_whole_boot_option_is_measured_raw_and_then_unwrapped) {
    for (const std::u16string& data : {u"quiet"s, u""s}) {
        fake_firmware firmware;
        const fake_measurer& tpm = firmware.add_measurer(EFI_TCG2_PROTOCOL_GUID);
        const bytes options = joined({boot_option, bytes_of_utf16(data)});
        firmware.set_load_options(options);
        EXPECT_EQ(command_line_of(firmware), narrow(data));
        EXPECT_EQ(tpm.measurements.at(0).data, options);

        EXPECT_EQ(command_line_of(firmware), narrow(data));
        EXPECT_EQ(firmware.printed(), warning("[Firmware Bug]: LoadOptions is an EFI_LOAD_OPTION descriptor") +
                                          warning("[Firmware Bug]: Using OptionalData as a workaround"));
    }
}

TEST(load_options, what_is_nearly_a_boot_option_is_left_alone) {
    std::vector<bytes> cases;
    for (usize size = 0; size < boot_option.size(); ++size) cases.emplace_back(&boot_option[0], &boot_option[size]);
    // An unknown attribute, a wrong path length, and nodes that are too short and too long.
    for (const auto& [offset, value] : {std::pair<usize, u8>{0, 2}, {1, 0x20}, {4, 12}, {16, 0}, {16, 11}}) {
        cases.emplace_back(boot_option).at(offset) = value;
    }
    for (const bytes& content : cases) {
        SCOPED_TRACE(testing::PrintToString(content));
        fake_firmware firmware;
        utf16_text options = {content.data(), low_half(content.size())};
        unwrap_load_option(options);
        EXPECT_EQ(options.data, content.data());
        EXPECT_EQ(options.size, content.size());
        EXPECT_EQ(firmware.printed(), "");
    }
}

}  // namespace
}  // namespace quern
