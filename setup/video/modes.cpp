/*
 * Turns a request into a video mode. Probing runs the detection of one group of drivers and keeps
 * the length of each list in the shared table. A request is then looked up in those lists, in the
 * table's order, and the matching driver's apply_mode does the work. Menu positions are counted
 * through the lists, so what has been probed decides what a position means.
 */
#include "setup/video/modes.h"

#include "image/setup_header.h"
#include "setup/video/drivers.h"
#include "setup/video/text_screen.h"
#include "setup/video/vga_registers.h"
#include "setup/video/video_bios.h"

namespace quern {
namespace {

bool probed_flags[2];

// Positions run on from one driver's list to the next and count only the entries with a size:
// behind seven VGA modes the first VESA one is 7. The same pass takes ids and size codes, so
// 0x1950 finds 80x25.
int apply_matching_mode(u16 wanted) {
    u32 menu_position = 0;
    for (const video_driver& driver : video_driver_table) {
        for (const video_mode_entry& mode : driver) {
            const bool by_position = mode.in_menu() && menu_position++ == wanted;
            if (by_position || mode.id == wanted || mode.size_code() == wanted) return driver.apply_mode(mode);
        }
    }
    // An id in a driver's range goes to that driver even if it is unlisted, with a size of zero.
    for (const video_driver& driver : video_driver_table) {
        if (wanted >= driver.id_first && wanted < driver.id_first + driver.id_count) {
            return driver.apply_mode({.id = wanted});
        }
    }
    return -1;
}

// Ends the picture with the last whole row of text, for a BIOS that leaves part of a further one showing.
void recalculate_display_end() {
    const u32 rows = forced_rows != 0 ? forced_rows : bios_text_rows();
    const u32 last_line = rows * read_bios_data<u8>(BDA_CHARACTER_HEIGHT) - 1;

    const u16 crtc = vga_crtc_base();
    // Unlocks registers 0 to 7 first, since CRTC_OVERFLOW is number 7.
    vga_reg_write(vga_reg_read(crtc, CRTC_VERTICAL_RETRACE_END) & ~CRTC_PROTECTED, crtc, CRTC_VERTICAL_RETRACE_END);
    vga_reg_write(static_cast<u8>(last_line), crtc, CRTC_VERTICAL_DISPLAY_END);

    u8 overflow = vga_reg_read(crtc, CRTC_OVERFLOW) & ~(DISPLAY_END_BIT_8 | DISPLAY_END_BIT_9);
    if (last_line & 1 << 8) overflow |= DISPLAY_END_BIT_8;
    if (last_line & 1 << 9) overflow |= DISPLAY_END_BIT_9;
    vga_reg_write(overflow, crtc, CRTC_OVERFLOW);
}

}  // namespace

video_driver video_driver_table[] = {
    {.menu_name = "VGA", .apply_mode = vga_apply_mode, .detect_modes = vga_detect},
    {.menu_name = "VESA",
     .apply_mode = vesa_apply_mode,
     .detect_modes = vesa_detect,
     .id_first = FIRST_VESA_ID,
     .id_count = VESA_ID_COUNT},
    {.menu_name = "BIOS",
     .apply_mode = bios_apply_mode,
     .detect_modes = bios_detect,
     .scan_only = detection::on_scan,
     .id_first = FIRST_BIOS_ID,
     .id_count = BIOS_ID_COUNT},
};

void video_probe_drivers(detection group) {
    bool& probed = probed_flags[static_cast<usize>(group)];
    if (probed) return;
    probed = true;
    for (video_driver& driver : video_driver_table) {
        if (driver.scan_only == group) driver.mode_count = driver.detect_modes ? driver.detect_modes() : 0;
    }
}

bool video_mode_known(u16 id) {
    for (const video_driver& driver : video_driver_table) {
        for (const video_mode_entry& mode : driver) {
            if (mode.id == id) return true;
        }
    }
    return false;
}

int video_set_mode(u16 request) {
    if (request == VID_MODE_CURRENT) return 0;
    if (request == VID_MODE_NORMAL) request = VGA_80X25;
    if (request == VID_MODE_EXT) request = VGA_8X8_FONT;

    if (int status = apply_matching_mode(request & ~VID_MODE_RECALC); status != 0) return status;
    if (request & VID_MODE_RECALC) recalculate_display_end();
    return 0;
}

}  // namespace quern
