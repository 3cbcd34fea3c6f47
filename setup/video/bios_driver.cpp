// Plain BIOS mode numbers. Nothing tells which of them an adapter has, but setting each and looking at the result.
#include "setup/video/drivers.h"
#include "setup/video/text_screen.h"
#include "setup/video/vga_registers.h"
#include "setup/video/video_bios.h"
#include "setup/zero_page.h"

namespace quern {
namespace {

// The numbers below it are the standard modes.
constexpr u8 FIRST_VENDOR_MODE = 0x14;

// Two registers, each with this bit.
constexpr u8 ATTRIBUTE_MODE_CONTROL = 0x10;
constexpr u8 GRAPHICS_MISCELLANEOUS = 0x06;
constexpr u8 GRAPHICS_ENABLED = 0x01;

// Returns 0 when the mode took. Otherwise the screen's first mode is back, and the result is -1.
int bios_video_set(u8 number) {
    bios_request request;
    request.al = number;
    request.tell(SET_VIDEO_MODE);
    const u8 result = request.ask(GET_VIDEO_MODE).al & MODE_NUMBER_BITS;
    restore_screen_flag = true;
    if (result == number) return 0;

    request.al = setup_zero_page.screen_info.orig_video_mode;
    if (result != request.al) request.tell(SET_VIDEO_MODE);
    return -1;
}

// A text mode that has just been set also has its cursor at the top.
bool shows_fresh_text(u16 crtc) {
    return !(vga_reg_read(ATTRIBUTE_CONTROLLER_PORT, ATTRIBUTE_MODE_CONTROL) & GRAPHICS_ENABLED) &&
           !(vga_reg_read(GRAPHICS_CONTROLLER_PORT, GRAPHICS_MISCELLANEOUS) & GRAPHICS_ENABLED) &&
           vga_reg_read(crtc, CRTC_CURSOR_LOW) == 0;
}

}  // namespace

int bios_detect() {
    if (adapter_kind == adapter::cga) return 0;
    const u16 crtc = vga_crtc_base();

    mode_list_builder list(video_driver_table[BIOS_DRIVER]);
    for (u8 number = FIRST_VENDOR_MODE; number < BIOS_ID_COUNT && list.has_room(); ++number) {
        const u16 id = FIRST_BIOS_ID + number;
        if (video_mode_known(id) || bios_video_set(number) != 0 || !shows_fresh_text(crtc)) continue;
        list.add({.id = id, .x = bios_text_columns(), .y = bios_text_rows()});
    }
    bios_video_set(setup_zero_page.screen_info.orig_video_mode);
    return list.count();
}

int bios_apply_mode(const video_mode_entry& mode) { return bios_video_set(low_byte(mode.id)); }

}  // namespace quern
