// The registers of a VGA. Most lie behind an index port, whose data port is the next one.
#pragma once

#include "lib/types.h"

namespace quern {

constexpr u16 ATTRIBUTE_CONTROLLER_PORT = 0x3c0;
constexpr u16 MISC_OUTPUT_WRITE_PORT = 0x3c2;
constexpr u16 MISC_OUTPUT_READ_PORT = 0x3cc;
constexpr u16 GRAPHICS_CONTROLLER_PORT = 0x3ce;

// In the miscellaneous output register.
constexpr u8 MISC_COLOUR_PORTS = 0x01;
constexpr u8 MISC_MEMORY_ENABLED = 0x02;
constexpr u8 MISC_CLOCK_BITS = 0x0c;
constexpr u8 MISC_HIGH_PAGE = 0x20;
constexpr u8 MISC_480_LINE_SYNC = 0xc0;

// The CRT controller's vertical timing. Each register has the low bits of a line number, CRTC_OVERFLOW the high ones.
constexpr u8 CRTC_VERTICAL_TOTAL = 0x06;
constexpr u8 CRTC_OVERFLOW = 0x07;
constexpr u8 CRTC_VERTICAL_RETRACE_START = 0x10;
constexpr u8 CRTC_VERTICAL_RETRACE_END = 0x11;
constexpr u8 CRTC_VERTICAL_DISPLAY_END = 0x12;
constexpr u8 CRTC_VERTICAL_BLANK_START = 0x15;
constexpr u8 CRTC_VERTICAL_BLANK_END = 0x16;

// In CRTC_OVERFLOW.
constexpr u8 DISPLAY_END_BIT_8 = 0x02;
constexpr u8 DISPLAY_END_BIT_9 = 0x40;
// In CRTC_VERTICAL_RETRACE_END: registers 0 to 7 cannot be written.
constexpr u8 CRTC_PROTECTED = 0x80;

u8 vga_reg_read(u16 port, u8 index);
void vga_reg_write(u8 value, u16 port, u8 index);

// The CRT controller's index port, which moves with the mode.
u16 vga_crtc_base();

}  // namespace quern
