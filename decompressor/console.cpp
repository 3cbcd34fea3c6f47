#include "decompressor/console.h"

#include "lib/machine.h"
#include "lib/memory.h"
#include "lib/pc.h"
#include "lib/uart.h"

namespace quern {
namespace {

int vga_cols;
int vga_lines;
text_cell* vga_memory;
u16 vga_crtc_port;

void serial_write(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text == '\n') serial_write_char('\r');
        serial_write_char(*text);
    }
}

void write_crtc(u8 index, u8 value) {
    early_port_io_table.write8(index, vga_crtc_port);
    early_port_io_table.write8(value, vga_crtc_port + 1);
}

void move_cursor(int x, int y) {
    zero_page_pointer->screen_info.orig_x = static_cast<u8>(x);
    zero_page_pointer->screen_info.orig_y = static_cast<u8>(y);
    const auto position = static_cast<u16>(y * vga_cols + x);
    write_crtc(CRTC_CURSOR_HIGH, high_byte(position));
    write_crtc(CRTC_CURSOR_LOW, low_byte(position));
}

void vga_write(const char* text) {
    // A loader's cursor may lie off the screen.
    int x = min<int>(zero_page_pointer->screen_info.orig_x, vga_cols - 1);
    int y = min<int>(zero_page_pointer->screen_info.orig_y, vga_lines - 1);
    for (; *text != '\0'; ++text) {
        if (*text != '\n') {
            vga_memory[y * vga_cols + x].character = *text;
            if (++x < vga_cols) continue;
        }
        x = 0;
        if (y + 1 < vga_lines) {
            ++y;
        } else {
            vga_scroll_up();
        }
    }
    move_cursor(x, y);
}

}  // namespace

port_io_table early_port_io_table;
u32 serial_port_base;

void use_text_screen(const screen_info& screen) {
    const bool monochrome = screen.orig_video_mode == MONOCHROME_VIDEO_MODE;
    vga_memory = at_fixed_address<text_cell>(monochrome ? MONOCHROME_TEXT_MEMORY : COLOUR_TEXT_MEMORY);
    vga_crtc_port = monochrome ? MONOCHROME_CRTC_PORT : COLOUR_CRTC_PORT;
    vga_lines = screen.orig_video_lines;
    vga_cols = screen.orig_video_cols;
}

void serial_write_char(char character) { uart(early_port_io_table, serial_port_base).send(character); }

void vga_scroll_up() {
    const int last_row = (vga_lines - 1) * vga_cols;
    memmove(vga_memory, vga_memory + vga_cols, static_cast<usize>(last_row) * sizeof(text_cell));
    for (int x = 0; x < vga_cols; ++x) vga_memory[last_row + x].character = ' ';
}

void console_write(const char* text) {
    if (serial_port_base != 0) serial_write(text);
    if (vga_lines != 0 && vga_cols != 0) vga_write(text);
}

void console_write_number(u64 value, u32 base, u32 minimum_digits) {
    char buffer[80];
    char* const end = buffer + sizeof buffer - 1;
    char* first = end;
    *end = '\0';
    do {
        const u64 digit = value % base;
        *--first = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0 || end - first < minimum_digits);
    console_write(first);
}

void console_write_hex(u64 value) { console_write_number(value, 16, 2 * sizeof value); }
void console_write_decimal(u64 value) { console_write_number(value, 10, 1); }

void console_write_fact(const char* label, u64 value) {
    console_write(label);
    console_write_hex(value);
    console_write("\n");
}

void warn_message(const char* message) {
    console_write("\n\n");
    console_write(message);
    console_write("\n\n");
}

void fatal_error(const char* message) {
    warn_message(message);
    console_write(" -- System halted");
    halt_processor();
}

}  // namespace quern
