#include "firmware-stub/graphics.h"

#include "firmware-stub/graphics_option.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

using mode_info = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

constexpr auto RGB = PixelRedGreenBlueReserved8BitPerColor;
constexpr auto BGR = PixelBlueGreenRedReserved8BitPerColor;

mode_info mode(u32 width, u32 height, EFI_GRAPHICS_PIXEL_FORMAT format = BGR, EFI_PIXEL_BITMASK masks = {}) {
    return {0, width, height, format, masks, width + 8};
}

// Mode 1 is the current one.
fake_display& add_rich_display(fake_firmware& firmware) {
    return firmware.add_display(
        {mode(800, 600, RGB), mode(800, 600), mode(1024, 768, PixelBitMask, {0xf800, 0x07e0, 0x001f, 0}),
         mode(1024, 768, RGB), mode(1024, 768), mode(1920, 1080, PixelBltOnly),
         mode(1, 1, EFI_GRAPHICS_PIXEL_FORMAT{4})},
        1);
}

screen_info described_screen(fake_firmware& firmware) {
    std::fill_n(reinterpret_cast<u8*>(&firmware.zero_page), sizeof(screen_info), firmware.DIRT);
    setup_graphics(firmware.zero_page);
    EXPECT_TRUE(firmware.holds_nothing());
    return firmware.zero_page.screen_info;
}

TEST(graphics, the_option_chooses_the_mode) {
    const struct {
        const char* option;
        u32 mode;
        const char* error;
    } cases[] = {
        {"", 1},
        {"mode=0x3", 3},
        {"mode=", 0},
        {"mode=7", 1, "Requested mode is invalid"},
        {"mode=5", 1, "Invalid PixelFormat"},
        {"800x600", 1},
        {"800x600-rgb", 0},
        {"1024x768", 2},
        {"1024x768-32", 3},
        {"1024x768-272", 2},
        {"1024x768-bgr", 4},
        {"1920x1080", 1, "Couldn't find requested mode"},
        {"mode=0,auto,bogus", 3},
        {"mode=4,autox,listing,1024x768-rgb-32,1024x,1024x768-,640,,mode=2x", 4},
    };
    for (const auto& [option, chosen, message] : cases) {
        SCOPED_TRACE(option);
        fake_firmware firmware;
        const fake_display& display = add_rich_display(firmware);
        parse_efifb_options(option);
        EXPECT_EQ(described_screen(firmware).lfb_width, display.modes[chosen].HorizontalResolution);
        EXPECT_EQ(display.state.Mode, chosen);
        EXPECT_THAT(firmware.calls_to("SetMode"), SizeIs(chosen != 1));
        EXPECT_EQ(firmware.printed(), message ? error(message) : "");
    }
}

TEST(graphics, auto_goes_by_area_and_not_by_either_side) {
    fake_firmware firmware;
    firmware.add_display({mode(640, 480), mode(1366, 768), mode(1280, 1024), mode(768, 1366)});
    parse_efifb_options("auto");
    EXPECT_EQ(described_screen(firmware).lfb_width, 1280);
}

TEST(graphics, a_key_ends_the_wait_at_the_list) {
    fake_firmware firmware;
    add_rich_display(firmware);
    firmware.key_pressed = true;
    parse_efifb_options("list");
    described_screen(firmware);
    EXPECT_THAT(firmware.calls_to("ReadKeyStroke"), SizeIs(1));
    EXPECT_THAT(firmware.calls_to("Stall"), IsEmpty());
}

TEST(graphics, the_frame_buffer_is_described_for_each_pixel_format) {
    const struct {
        mode_info info;
        u64 base;
        u16 depth, line;
        std::array<u8, 8> colours;  // size and position of red, green, blue and the rest
    } cases[] = {
        {mode(800, 600, RGB), 0xc0000000, 32, 3232, {8, 0, 8, 8, 8, 16, 8, 24}},
        {mode(800, 600, BGR), 0x38'c0000000, 32, 3232, {8, 16, 8, 8, 8, 0, 8, 24}},
        {mode(800, 600, PixelBitMask, {0xa50000, 0xff, 0, 0}), 0xc0000000, 16, 1616, {8, 16, 8, 0, 0, 0, 0, 0}},
    };
    for (const auto& [info, base, depth, line, colours] : cases) {
        SCOPED_TRACE(info.PixelFormat);
        fake_firmware firmware;
        firmware.add_display({info}).state.FrameBufferBase = base;
        screen_info expected = {.orig_video_isVGA = 0x70, .lfb_width = 800, .lfb_height = 600, .lfb_depth = depth};
        expected.lfb_base = low_half(base);
        expected.ext_lfb_base = high_half(base);
        expected.lfb_size = line * 600;
        expected.lfb_linelength = line;
        expected.pages = 1;
        expected.capabilities = base > 4 * GiB ? 3 : 1;
        store(&expected.red_size, colours);
        EXPECT_THAT(bytes_of(described_screen(firmware)), ElementsAreArray(bytes_of(expected)));
    }
}

TEST(graphics, the_console_comes_before_the_first_output_with_a_frame_buffer) {
    fake_firmware firmware;
    firmware.add_uga(1, 1);
    firmware.install(firmware.add_display({mode(100, 100, PixelBltOnly)}).handle, EFI_CONSOLE_OUT_DEVICE_GUID);
    firmware.add_display({mode(200, 100)});
    firmware.add_display({mode(300, 100)});
    EXPECT_EQ(described_screen(firmware).lfb_width, 200);
    firmware.install(firmware.add_display({mode(400, 100)}).handle, EFI_CONSOLE_OUT_DEVICE_GUID);
    EXPECT_EQ(described_screen(firmware).lfb_width, 400);
}

TEST(graphics, uga_is_the_fall_back_and_prefers_a_pci_device) {
    fake_firmware firmware;
    firmware.add_display({mode(100, 100, PixelBltOnly)});
    firmware.add_uga(0, 0);
    firmware.add_uga(800, 600);
    EXPECT_THAT(bytes_of(described_screen(firmware)), Each(0));
    firmware.fail("GetMode", EFI_DEVICE_ERROR);
    EXPECT_EQ(described_screen(firmware).lfb_width, 800);

    firmware.install(firmware.add_uga(1024, 768), EFI_PCI_IO_PROTOCOL_GUID);
    screen_info expected = {.orig_video_isVGA = 0x70, .lfb_width = 1024, .lfb_height = 768, .lfb_depth = 32};
    store(&expected.red_size, std::array<u8, 8>{8, 16, 8, 8, 8, 0, 8, 24});
    EXPECT_THAT(bytes_of(described_screen(firmware)), ElementsAreArray(bytes_of(expected)));
}

TEST(graphics, the_list_stays_on_the_screen_for_ten_seconds) {
    for (const bool has_keyboard : {true, false}) {
        fake_firmware firmware;
        add_rich_display(firmware);
        if (!has_keyboard) firmware.system.ConIn = nullptr;
        firmware.fail("QueryMode", EFI_DEVICE_ERROR, 5);
        parse_efifb_options("list");
        EXPECT_EQ(described_screen(firmware).lfb_width, 800);
        EXPECT_EQ(firmware.printed(),
                  "Available graphics modes are 0-6\n"
                  "  * = current mode\n"
                  "  - = unusable mode\n"
                  "Mode   0   : Resolution 800x600-rgb\n"
                  "Mode   1 * : Resolution 800x600-bgr\n"
                  "Mode   2   : Resolution 1024x768-16\n"
                  "Mode   3   : Resolution 1024x768-rgb\n"
                  "Mode   5  -: Resolution 1920x1080-blt\n"
                  "Mode   6  -: Resolution 1x1-xxx\n"
                  "\nPress any key to continue (or wait 10 seconds)\n" +
                      (has_keyboard ? "" : error("Unable to read key, continuing in 10 seconds")));
        EXPECT_THAT(firmware.calls_to("S"),
                    ElementsAre(has_keyboard ? "SetTimer 0x2 " + hex(100'000'000) : "Stall " + hex(10'000'000)));
    }
}

}  // namespace
}  // namespace quern
