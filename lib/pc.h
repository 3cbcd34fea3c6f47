// Where a PC keeps what the BIOS and the text screen share with us.
#pragma once

#include "lib/types.h"

namespace quern {

// A real-mode segment number counts paragraphs.
constexpr u32 PARAGRAPH_SIZE = 16;
constexpr u32 SEGMENT_SIZE = 0x10000;

// Fields of the BIOS data area.
constexpr u16 BDA_EBDA_SEGMENT = 0x40e;
constexpr u16 BDA_BASE_MEMORY_KIB = 0x413;
constexpr u16 BDA_TEXT_COLUMNS = 0x44a;
constexpr u16 BDA_LAST_TEXT_ROW = 0x484;
constexpr u16 BDA_CHARACTER_HEIGHT = 0x485;

constexpr u8 MONOCHROME_VIDEO_MODE = 7;
constexpr u32 MONOCHROME_TEXT_MEMORY = 0xb0000;
constexpr u32 COLOUR_TEXT_MEMORY = 0xb8000;
constexpr u32 TEXT_MEMORY_SIZE = 0x8000;

// The CRT controller's index port; its data port is the next one.
constexpr u16 MONOCHROME_CRTC_PORT = 0x3b4;
constexpr u16 COLOUR_CRTC_PORT = 0x3d4;
constexpr u8 CRTC_CURSOR_HIGH = 0x0e;
constexpr u8 CRTC_CURSOR_LOW = 0x0f;

struct text_cell {
    char character;
    u8 attribute;
};
static_assert(sizeof(text_cell) == 2);

}  // namespace quern
