// What several parts of the video code want from the video BIOS and its data area.
#pragma once

#include "setup/bios.h"
#include "setup/segments.h"

namespace quern {

// Both have the mode in AL. Its top bit is no part of the number: it says that the screen is not cleared.
constexpr bios_function SET_VIDEO_MODE = in_ah(BIOS_VIDEO, 0x00);
constexpr bios_function GET_VIDEO_MODE = in_ah(BIOS_VIDEO, 0x0f);
constexpr u8 MODE_NUMBER_BITS = 0x7f;

template <typename T>
T read_bios_data(u16 field) {
    return peek<T>({.offset = field, .segment = 0});
}

inline u16 bios_text_columns() { return read_bios_data<u16>(BDA_TEXT_COLUMNS); }
// Only from the EGA on.
inline u16 bios_text_rows() { return read_bios_data<u8>(BDA_LAST_TEXT_ROW) + 1; }

}  // namespace quern
