#include "firmware-stub/graphics_mode.h"

#include "firmware-stub/graphics_option.h"
#include "firmware-stub/keyboard.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/owned.h"

namespace quern {
namespace {

using mode_info = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

constexpr u8 FULL_PIXEL_BITS = 32;
constexpr u64 LIST_PAUSE_MICROSECONDS = 10'000'000;

efi_status query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL& gop, u32 mode, mode_info& info) {
    usize size;
    mode_info* answer;
    if (auto status = gop.QueryMode(&gop, mode, &size, &answer); failed(status)) return status;
    info = *owned_pool<mode_info>(answer);
    return EFI_SUCCESS;
}

// Whether this is a mode that we could change to.
bool query_alternative(EFI_GRAPHICS_OUTPUT_PROTOCOL& gop, u32 mode, mode_info& info) {
    return mode != gop.Mode->Mode && !failed(query_mode(gop, mode, info)) && info.has_frame_buffer();
}

u32 keep_current_mode(const EFI_GRAPHICS_OUTPUT_PROTOCOL& gop, const char* message) {
    stub_print(message);
    return gop.Mode->Mode;
}

u8 depth_of(const mode_info& info) { return gop_pixel_depth(info.PixelFormat, info.PixelInformation); }
u32 area_of(const mode_info& info) { return info.HorizontalResolution * info.VerticalResolution; }

u32 choose_by_number(EFI_GRAPHICS_OUTPUT_PROTOCOL& gop, u32 mode) {
    if (mode == gop.Mode->Mode) return mode;
    if (mode >= gop.Mode->MaxMode) return keep_current_mode(gop, STUB_ERROR "Requested mode is invalid\n");
    mode_info info;
    if (failed(query_mode(gop, mode, info))) {
        return keep_current_mode(gop, STUB_ERROR "Couldn't get mode information\n");
    }
    if (!info.has_frame_buffer()) return keep_current_mode(gop, STUB_ERROR "Invalid PixelFormat\n");
    return mode;
}

bool meets(const mode_info& info, const graphics_request& request) {
    return info.HorizontalResolution == request.mode_or_width && info.VerticalResolution == request.height &&
           (request.pixel_format == graphics_request::ANY_FORMAT ||
            request.pixel_format == static_cast<i32>(info.PixelFormat)) &&
           (request.depth == graphics_request::ANY_DEPTH || request.depth == depth_of(info));
}

u32 choose_by_resolution(EFI_GRAPHICS_OUTPUT_PROTOCOL& gop, const graphics_request& request) {
    if (meets(*gop.Mode->Info, request)) return gop.Mode->Mode;
    for (u32 mode = 0; mode < gop.Mode->MaxMode; ++mode) {
        if (mode_info info; query_alternative(gop, mode, info) && meets(info, request)) return mode;
    }
    return keep_current_mode(gop, STUB_ERROR "Couldn't find requested mode\n");
}

bool beats(const mode_info& challenger, const mode_info& best) {
    if (area_of(challenger) != area_of(best)) return area_of(challenger) > area_of(best);
    return depth_of(challenger) > depth_of(best);
}

u32 choose_largest(EFI_GRAPHICS_OUTPUT_PROTOCOL& gop) {
    u32 best_mode = gop.Mode->Mode;
    mode_info best = *gop.Mode->Info;
    for (u32 mode = 0; mode < gop.Mode->MaxMode; ++mode) {
        if (mode_info info; query_alternative(gop, mode, info) && beats(info, best)) {
            best_mode = mode;
            best = info;
        }
    }
    return best_mode;
}

const char* name_of(EFI_GRAPHICS_PIXEL_FORMAT format) {
    switch (format) {
    case PixelRedGreenBlueReserved8BitPerColor: return "rgb";
    case PixelBlueGreenRedReserved8BitPerColor: return "bgr";
    case PixelBitMask: return "";  // its depth stands for it
    case PixelBltOnly: return "blt";
    default: return "xxx";
    }
}

void list_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL& gop) {
    stub_print("Available graphics modes are 0-%u\n", gop.Mode->MaxMode - 1);
    conout_write_utf8("  * = current mode\n  - = unusable mode\n");
    for (u32 mode = 0; mode < gop.Mode->MaxMode; ++mode) {
        mode_info info;
        if (failed(query_mode(gop, mode, info))) continue;
        stub_print("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", mode, mode == gop.Mode->Mode ? '*' : ' ',
                   info.has_frame_buffer() ? ' ' : '-', info.HorizontalResolution, info.VerticalResolution,
                   name_of(info.PixelFormat), info.PixelFormat == PixelBitMask ? depth_of(info) : 0);
    }
}

void pause_for_reading() {
    conout_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");
    EFI_INPUT_KEY key;
    const efi_status status = wait_for_keystroke(LIST_PAUSE_MICROSECONDS, key);
    if (status == EFI_SUCCESS || status == EFI_TIMEOUT) return;
    stub_print(STUB_ERROR "Unable to read key, continuing in 10 seconds\n");
    ignore(boot_services().Stall(LIST_PAUSE_MICROSECONDS));
}

}  // namespace

void mask_field_pos_size(u32 mask, u8& position, u8& size) {
    position = size = 0;
    if (mask == 0) return;
    position = static_cast<u8>(__builtin_ctz(mask));
    size = static_cast<u8>(FULL_PIXEL_BITS - __builtin_clz(mask) - position);
}

u8 gop_pixel_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks) {
    if (format != PixelBitMask) return FULL_PIXEL_BITS;
    u8 position, size;
    mask_field_pos_size(masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask, position, size);
    return size;
}

u32 choose_graphics_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL& gop) {
    switch (gop_option.kind) {
    case graphics_request::MODE_NUMBER: return choose_by_number(gop, gop_option.mode_or_width);
    case graphics_request::RESOLUTION: return choose_by_resolution(gop, gop_option);
    case graphics_request::AUTO: return choose_largest(gop);
    case graphics_request::LIST:
        list_modes(gop);
        pause_for_reading();
        [[fallthrough]];
    default: return gop.Mode->Mode;
    }
}

}  // namespace quern
