#include "firmware-stub/graphics.h"

#include "firmware-stub/graphics_mode.h"
#include "firmware-stub/handle_list.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/uefi/pci.h"

namespace quern {
namespace {

constexpr EFI_PIXEL_BITMASK RGB_MASKS = {0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000};
constexpr EFI_PIXEL_BITMASK BGR_MASKS = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};

struct resolution {
    u32 width, height;
};

const EFI_PIXEL_BITMASK& masks_of(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info) {
    if (info.PixelFormat == PixelBitMask) return info.PixelInformation;
    return info.PixelFormat == PixelRedGreenBlueReserved8BitPerColor ? RGB_MASKS : BGR_MASKS;
}

void describe_picture(screen_info& screen, resolution size, const EFI_PIXEL_BITMASK& masks) {
    screen.orig_video_isVGA = SCREEN_EFI_FRAME_BUFFER;
    screen.lfb_width = static_cast<u16>(size.width);
    screen.lfb_height = static_cast<u16>(size.height);
    mask_field_pos_size(masks.RedMask, screen.red_pos, screen.red_size);
    mask_field_pos_size(masks.GreenMask, screen.green_pos, screen.green_size);
    mask_field_pos_size(masks.BlueMask, screen.blue_pos, screen.blue_size);
    mask_field_pos_size(masks.ReservedMask, screen.rsvd_pos, screen.rsvd_size);
    screen.lfb_depth = static_cast<u16>(screen.red_size + screen.green_size + screen.blue_size + screen.rsvd_size);
}

void describe_frame_buffer(screen_info& screen, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE& mode) {
    const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info = *mode.Info;
    describe_picture(screen, {info.HorizontalResolution, info.VerticalResolution}, masks_of(info));
    screen.lfb_base = low_half(mode.FrameBufferBase);
    screen.ext_lfb_base = high_half(mode.FrameBufferBase);
    screen.lfb_linelength = static_cast<u16>(screen.lfb_depth * info.PixelsPerScanLine / 8);
    screen.lfb_size = u32{screen.lfb_linelength} * screen.lfb_height;
    screen.pages = 1;
    screen.capabilities = SCREEN_SKIP_QUIRKS | (screen.ext_lfb_base != 0 ? SCREEN_64BIT_BASE : 0);
}

// The one that shows the console, or else the first.
EFI_GRAPHICS_OUTPUT_PROTOCOL* choose_graphics_output(const handle_list& handles) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* first = nullptr;
    for (efi_handle handle : handles) {
        auto* gop = find_protocol<EFI_GRAPHICS_OUTPUT_PROTOCOL>(handle);
        if (!gop || !gop->Mode->Info->has_frame_buffer()) continue;
        if (has_protocol(handle, EFI_CONSOLE_OUT_DEVICE_GUID)) return gop;
        if (!first) first = gop;
    }
    return first;
}

// That of a PCI device, or else of the first device that tells.
resolution choose_uga_resolution(const handle_list& handles) {
    resolution first = {};
    bool found = false;
    for (efi_handle handle : handles) {
        auto* uga = find_protocol<EFI_UGA_DRAW_PROTOCOL>(handle);
        if (!uga) continue;
        const bool on_pci = has_protocol(handle, EFI_PCI_IO_PROTOCOL_GUID);
        resolution size;
        u32 depth, refresh_rate;
        if (failed(uga->GetMode(uga, &size.width, &size.height, &depth, &refresh_rate))) continue;
        if (on_pci) return size;
        if (!found) first = size;
        found = true;
    }
    return first;
}

// UGA does not tell where its frame buffer is; the kernel has to know the machine.
void describe_uga(screen_info& screen) {
    usize handle_bytes;
    if (query_handle_bytes(EFI_UGA_DRAW_PROTOCOL::GUID, handle_bytes) != EFI_BUFFER_TOO_SMALL) return;
    handle_list handles;
    if (failed(handles.allocate(handle_bytes)) || failed(handles.locate(EFI_UGA_DRAW_PROTOCOL::GUID))) return;
    const resolution size = choose_uga_resolution(handles);
    if (size.width != 0 || size.height != 0) describe_picture(screen, size, BGR_MASKS);
}

}  // namespace

efi_status configure_graphics_output(screen_info& screen, const efi_guid& protocol, usize handle_bytes) {
    handle_list handles;
    if (auto status = handles.allocate(handle_bytes); failed(status)) return status;
    if (auto status = handles.locate(protocol); failed(status)) return status;
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = choose_graphics_output(handles);
    if (!gop) return EFI_NOT_FOUND;

    const u32 mode = choose_graphics_mode(*gop);
    if (mode != gop->Mode->Mode && failed(gop->SetMode(gop, mode))) {
        stub_print(STUB_ERROR "Failed to set requested mode\n");
    }
    describe_frame_buffer(screen, *gop->Mode);
    return EFI_SUCCESS;
}

void setup_graphics(boot_params& zero_page) {
    screen_info& screen = zero_page.screen_info;
    screen = {};
    const efi_guid& protocol = EFI_GRAPHICS_OUTPUT_PROTOCOL::GUID;
    usize handle_bytes;
    efi_status status = query_handle_bytes(protocol, handle_bytes);
    if (status == EFI_BUFFER_TOO_SMALL) status = configure_graphics_output(screen, protocol, handle_bytes);
    if (failed(status)) describe_uga(screen);
}

}  // namespace quern
