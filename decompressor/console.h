// The early console: a serial port and the VGA text screen, each silent until it is set up. It also gives a voice to
// warn_message and fatal_error.
#pragma once

#include "image/zero_page.h"
#include "lib/diagnostics.h"
#include "lib/port_io.h"

namespace quern {

// All of the decompressor's port I/O goes through it. It must be filled before the first text reaches a device.
extern port_io_table early_port_io_table;

// 0: no serial output.
extern u32 serial_port_base;

// Takes the text screen as the zero page describes it; no columns or no lines mean no screen. The cursor stays in the
// zero page, so we go on where the setup stopped, and the kernel where we stop.
void use_text_screen(const screen_info& screen);

void serial_write_char(char character);
void vga_scroll_up();

void console_write(const char* text);
// The base is 2 to 36, the minimum 1 to 79.
void console_write_number(u64 value, u32 base, u32 minimum_digits);
void console_write_hex(u64 value);
void console_write_decimal(u64 value);

// The label, sixteen hexadecimal digits and a line feed.
void console_write_fact(const char* label, u64 value);

}  // namespace quern
