#include "firmware-stub/graphics_option.h"

#include "firmware-stub/option_text.h"
#include "firmware-stub/uefi/graphics.h"
#include "lib/arithmetic.h"
#include "lib/number.h"
#include "lib/string.h"

namespace quern {
namespace {

bool read_decimal(const char*& cursor, u32& value) {
    if (!is_digit(*cursor)) return false;
    value = low_half(string_to_u64(cursor, &cursor, 10));
    return true;
}

bool read_resolution(const char*& cursor, graphics_request& request) {
    if (!read_decimal(cursor, request.mode_or_width)) return false;
    if (!skip_prefix(cursor, "x") || !read_decimal(cursor, request.height)) return false;

    u32 depth = graphics_request::ANY_DEPTH;
    request.pixel_format = graphics_request::ANY_FORMAT;
    if (skip_prefix(cursor, "-rgb")) {
        request.pixel_format = PixelRedGreenBlueReserved8BitPerColor;
    } else if (skip_prefix(cursor, "-bgr")) {
        request.pixel_format = PixelBlueGreenRedReserved8BitPerColor;
    } else if (skip_prefix(cursor, "-") && !read_decimal(cursor, depth)) {
        return false;
    }
    request.depth = low_byte(depth);
    return true;
}

graphics_request::request_kind read_item(const char*& cursor, graphics_request& request) {
    if (skip_prefix(cursor, "mode=")) {
        request.mode_or_width = low_half(string_to_u64(cursor, &cursor, DETECT_BASE));
        return graphics_request::MODE_NUMBER;
    }
    if (skip_prefix(cursor, "auto")) return graphics_request::AUTO;
    if (skip_prefix(cursor, "list")) return graphics_request::LIST;
    return read_resolution(cursor, request) ? graphics_request::RESOLUTION : graphics_request::NONE;
}

}  // namespace

graphics_request gop_option;

void parse_efifb_options(const char* text) {
    for (; *text != '\0'; text = next_list_item(text)) {
        graphics_request request = gop_option;
        request.kind = read_item(text, request);
        if (request.kind != graphics_request::NONE && ends_list_item(*text)) gop_option = request;
    }
}

}  // namespace quern
