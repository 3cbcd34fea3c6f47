/*
 * Asks the BIOS for the cursor, the mode and the size of the text, and writes the answers into the
 * zero page. A size forced by a driver wins over the BIOS's, so the drivers' variables must be set
 * before store_text_mode runs. That call also picks the segment through which the text buffer is
 * reached.
 */
#include "setup/video/text_screen.h"

#include "setup/video/video_bios.h"
#include "setup/zero_page.h"

namespace quern {
namespace {

// CH is the cursor's first scan line and CL its last.
constexpr bios_function GET_CURSOR = in_ah(BIOS_VIDEO, 0x03);
constexpr u8 CURSOR_OFF = 0x20;
constexpr u8 CURSOR_LINE_BITS = 0x1f;

constexpr u16 CGA_ROWS = 25;

u16 text_columns() { return forced_cols != 0 ? forced_cols : bios_text_columns(); }

u16 text_rows() {
    if (forced_rows != 0) return forced_rows;
    // On a CGA the BIOS data area has no count of rows to read.
    return adapter_kind == adapter::cga ? CGA_ROWS : bios_text_rows();
}

}  // namespace

adapter adapter_kind;
bool graphic_mode_flag;
bool restore_screen_flag;
u16 forced_cols, forced_rows;
u16 text_buffer_segment;

void store_cursor_state() {
    screen_info& screen = setup_zero_page.screen_info;
    const bios_register_record cursor = bios_request().ask(GET_CURSOR);
    screen.orig_x = cursor.dl;
    screen.orig_y = cursor.dh;
    // A shape whose first line is past its last, such as 7 to 6, shows no cursor either.
    if (cursor.ch & CURSOR_OFF || (cursor.ch & CURSOR_LINE_BITS) > (cursor.cl & CURSOR_LINE_BITS)) {
        screen.flags |= SCREEN_NO_CURSOR;
    }
}

void store_text_mode() {
    store_cursor_state();

    screen_info& screen = setup_zero_page.screen_info;
    const bios_register_record mode = bios_request().ask(GET_VIDEO_MODE);
    // Drops the top bit: 0x83 is mode 3.
    screen.orig_video_mode = mode.al & MODE_NUMBER_BITS;
    screen.orig_video_page = mode.bh;
    const bool monochrome = screen.orig_video_mode == MONOCHROME_VIDEO_MODE;
    text_buffer_segment = monochrome ? MONOCHROME_TEXT_MEMORY / PARAGRAPH_SIZE : COLOUR_TEXT_MEMORY / PARAGRAPH_SIZE;

    screen.orig_video_points = read_bios_data<u16>(BDA_CHARACTER_HEIGHT);
    screen.orig_video_cols = low_byte(text_columns());
    screen.orig_video_lines = low_byte(text_rows());
}

}  // namespace quern
