// Video modes, the drivers that offer them, and the way from a request to a mode.
#pragma once

#include "lib/types.h"

namespace quern {

// Each driver has its own range of ids.
constexpr u16 FIRST_BIOS_ID = 0x0100;
constexpr u16 BIOS_ID_COUNT = 0x0080;
constexpr u16 FIRST_VESA_ID = 0x0200;
constexpr u16 VESA_ID_COUNT = 0x0200;

enum vga_mode_id : u16 {
    VGA_80X25 = 0x0f00,
    VGA_8X8_FONT = 0x0f01,  // 80x50 on a VGA, 80x43 on an EGA
    VGA_80X43 = 0x0f02,
    VGA_80X28 = 0x0f03,
    VGA_80X30 = 0x0f05,
    VGA_80X34 = 0x0f06,
    VGA_80X60 = 0x0f07,
};

struct video_mode_entry {
    u16 id;
    u16 x, y;   // characters or pixels
    u16 depth;  // bits per pixel; 0 in a text mode

    bool in_menu() const { return x != 0 && y != 0; }
    // A text mode can be asked for by its size: rows in the high byte, columns in the low one.
    u32 size_code() const { return (u32{y} << 8) + x; }
};
static_assert(sizeof(video_mode_entry) == 8);

// Detection that disturbs the screen waits until the user asks for it.
enum class detection : u32 { at_once, on_scan };

struct video_driver {
    const char* menu_name;
    int (*apply_mode)(const video_mode_entry& mode);  // returns 0, or -1 for a refusal
    int (*detect_modes)();                            // sets mode_list and returns its length
    const video_mode_entry* mode_list;
    int mode_count;
    detection scan_only;
    // It takes these ids whether it has listed them or not.
    u16 id_first;
    u16 id_count;

    const video_mode_entry* begin() const { return mode_list; }
    const video_mode_entry* end() const { return mode_list + mode_count; }
};

// In the order of detection, of matching and of the menu.
enum video_driver_index { VGA_DRIVER, VESA_DRIVER, BIOS_DRIVER, VIDEO_DRIVER_COUNT };
extern video_driver video_driver_table[VIDEO_DRIVER_COUNT];

// Has that group of drivers list their modes, unless they have done so.
void video_probe_drivers(detection group);

bool video_mode_known(u16 id);

// A request is a value of the header's vid_mode other than VID_MODE_ASK: an id, a size code or a position in the menu.
// Returns 0 when the mode is set.
int video_set_mode(u16 request);

}  // namespace quern
