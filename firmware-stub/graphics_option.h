// What "video=efifb:" asks of the graphics mode.
#pragma once

#include "lib/types.h"

namespace quern {

struct graphics_request {
    enum request_kind : u32 { NONE, MODE_NUMBER, RESOLUTION, AUTO, LIST };
    static constexpr i32 ANY_FORMAT = -1;
    static constexpr u8 ANY_DEPTH = 0;

    request_kind kind;
    u32 mode_or_width;
    u32 height;
    i32 pixel_format;
    u8 depth;
};

extern graphics_request gop_option;

// The text is a list of "mode=N", "WIDTHxHEIGHT[-rgb|-bgr|-DEPTH]", "auto" and "list". The last good item wins.
void parse_efifb_options(const char* text);

}  // namespace quern
