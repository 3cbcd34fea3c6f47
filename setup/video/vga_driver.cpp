// More rows on a standard adapter come from a smaller font, from more scan lines, or from both.
#include "setup/ports.h"
#include "setup/video/drivers.h"
#include "setup/video/text_screen.h"
#include "setup/video/vga_registers.h"
#include "setup/video/video_bios.h"
#include "setup/zero_page.h"

namespace quern {
namespace {

constexpr u8 COLOUR_TEXT_MODE = 3;

// CH is the cursor's first scan line and CL its last.
constexpr bios_function SET_CURSOR_SHAPE = in_ax(BIOS_VIDEO, 0x0100);
constexpr u16 CURSOR_ON_LINES_6_TO_7 = 0x0607;
constexpr u16 CURSOR_ON_LINES_11_TO_12 = 0x0b0c;

// BL is the font's block.
constexpr bios_function LOAD_8X14_FONT = in_ax(BIOS_VIDEO, 0x1111);
constexpr bios_function LOAD_8X8_FONT = in_ax(BIOS_VIDEO, 0x1112);

// A BIOS that has it answers with the function's number in AL.
constexpr bios_function GET_DISPLAY_COMBINATION = in_ax(BIOS_VIDEO, 0x1a00);

// Several functions share this number; BL chooses among them, and AL is their argument.
constexpr bios_function ALTERNATE_SELECT = in_ah(BIOS_VIDEO, 0x12);
struct alternate_function {
    u8 selector;
    u8 argument;
};
constexpr alternate_function GET_EGA_INFORMATION = {0x10, 0};
constexpr alternate_function PRINT_SCREEN_WITH_ALL_ROWS = {0x20, 0};
constexpr alternate_function NEXT_MODE_WITH_350_LINES = {0x30, 1};
constexpr alternate_function CURSOR_EMULATION_OFF = {0x34, 1};

constexpr u8 OVERFLOW_FOR_480_LINES = 0x3e;

constexpr video_mode_entry cga_modes[] = {{VGA_80X25, 80, 25}};
constexpr video_mode_entry ega_modes[] = {{VGA_80X25, 80, 25}, {VGA_8X8_FONT, 80, 43}};
constexpr video_mode_entry vga_modes[] = {
    {VGA_80X25, 80, 25}, {VGA_8X8_FONT, 80, 50}, {VGA_80X43, 80, 43}, {VGA_80X28, 80, 28},
    {VGA_80X30, 80, 30}, {VGA_80X34, 80, 34},    {VGA_80X60, 80, 60},
};

// By adapter_kind.
constexpr struct {
    const char* name;
    const video_mode_entry* modes;
    int mode_count;
} adapters[] = {
    {"CGA/MDA/HGC", cga_modes, count_of(cga_modes)},
    {"EGA", ega_modes, count_of(ega_modes)},
    {"VGA", vga_modes, count_of(vga_modes)},
};

bios_register_record call_alternate(bios_request& request, alternate_function function) {
    request.bl = function.selector;
    request.al = function.argument;
    return request.ask(ALTERNATE_SELECT);
}

// Each generation of BIOS has a function that the one before it ignores.
adapter identify_adapter() {
    bios_request request;
    const bios_register_record ega = call_alternate(request, GET_EGA_INFORMATION);
    setup_zero_page.screen_info.orig_video_ega_bx = ega.bx;
    if (ega.bl == GET_EGA_INFORMATION.selector) return adapter::cga;
    const bool is_vga = request.ask(GET_DISPLAY_COMBINATION).al == high_byte(GET_DISPLAY_COMBINATION.number);
    return is_vga ? adapter::vga : adapter::ega;
}

void reset_text_mode() {
    bios_request request;
    const bool monochrome = request.ask(GET_VIDEO_MODE).al == MONOCHROME_VIDEO_MODE;
    request.al = monochrome ? MONOCHROME_VIDEO_MODE : COLOUR_TEXT_MODE;
    request.tell(SET_VIDEO_MODE);
}

// With its emulation on, the BIOS would scale the lines as if they were meant for a CGA's font.
void shape_cursor(bios_request& request, u16 lines) {
    call_alternate(request, CURSOR_EMULATION_OFF);
    request.cx = lines;
    request.tell(SET_CURSOR_SHAPE);
}

void vga_font_8x8() {
    bios_request request;
    request.tell(LOAD_8X8_FONT);
    call_alternate(request, PRINT_SCREEN_WITH_ALL_ROWS);
    shape_cursor(request, CURSOR_ON_LINES_6_TO_7);
}

void vga_font_8x14() {
    bios_request request;
    request.tell(LOAD_8X14_FONT);
    shape_cursor(request, CURSOR_ON_LINES_11_TO_12);
}

void select_350_lines() {
    bios_request request;
    call_alternate(request, NEXT_MODE_WITH_350_LINES);
    request.al = COLOUR_TEXT_MODE;
    request.tell(SET_VIDEO_MODE);
}

// The BIOS has this timing only for graphics.
void vga_program_480_lines() {
    // The first write also clears CRTC_PROTECTED.
    static constexpr struct {
        u8 index, value;
    } timing[] = {
        {CRTC_VERTICAL_RETRACE_END, 0x0c},   {CRTC_VERTICAL_TOTAL, 0x0b},       {CRTC_OVERFLOW, OVERFLOW_FOR_480_LINES},
        {CRTC_VERTICAL_RETRACE_START, 0xea}, {CRTC_VERTICAL_DISPLAY_END, 0xdf}, {CRTC_VERTICAL_BLANK_START, 0xe7},
        {CRTC_VERTICAL_BLANK_END, 0x04},
    };
    const u16 crtc = vga_crtc_base();
    for (const auto& [index, value] : timing) vga_reg_write(value, crtc, index);

    const u8 kept = read_port(MISC_OUTPUT_READ_PORT) & (MISC_COLOUR_PORTS | MISC_CLOCK_BITS);
    write_port(MISC_OUTPUT_WRITE_PORT, kept | MISC_480_LINE_SYNC | MISC_HIGH_PAGE | MISC_MEMORY_ENABLED);
}

void vga_set_display_end(u32 lines) {
    const u16 crtc = vga_crtc_base();
    vga_reg_write(OVERFLOW_FOR_480_LINES, crtc, CRTC_OVERFLOW);
    vga_reg_write(low_byte(lines - 1), crtc, CRTC_VERTICAL_DISPLAY_END);
}

}  // namespace

int vga_detect() {
    adapter_kind = identify_adapter();
    if (adapter_kind == adapter::vga) setup_zero_page.screen_info.orig_video_isVGA = SCREEN_VGA_TEXT;

    const auto& found = adapters[static_cast<usize>(adapter_kind)];
    video_driver_table[VGA_DRIVER].menu_name = found.name;
    video_driver_table[VGA_DRIVER].mode_list = found.modes;
    return found.mode_count;
}

int vga_apply_mode(const video_mode_entry& mode) {
    reset_text_mode();
    restore_screen_flag = true;
    forced_cols = mode.x;
    forced_rows = mode.y;

    switch (mode.id) {
    case VGA_8X8_FONT: vga_font_8x8(); break;
    case VGA_80X28: vga_font_8x14(); break;
    case VGA_80X43:
        select_350_lines();
        vga_font_8x8();
        break;
    case VGA_80X30:
        vga_program_480_lines();
        vga_set_display_end(30 * 16);
        break;
    case VGA_80X34:
        vga_program_480_lines();
        vga_font_8x14();
        vga_set_display_end(34 * 14);
        break;
    case VGA_80X60:
        vga_program_480_lines();
        vga_font_8x8();
        vga_set_display_end(60 * 8);
        break;
    }
    return 0;
}

}  // namespace quern
