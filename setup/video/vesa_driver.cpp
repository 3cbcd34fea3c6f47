// The modes that a VESA BIOS describes, and the frame buffer's description for the kernel.
#include "setup/video/drivers.h"
#include "setup/video/text_screen.h"
#include "setup/video/vbe.h"
#include "setup/zero_page.h"

namespace quern {
namespace {

// Before it, a BIOS did not have to tell a mode's size.
constexpr u16 OLDEST_USABLE_VERSION = 0x0102;

constexpr u8 MAX_PALETTE_DEPTH = 8;
constexpr u8 STANDARD_DAC_WIDTH = 6;
constexpr u8 WIDE_DAC_WIDTH = 8;

// vesa_detect has the BIOS fill it, and setting a mode later reads the DAC's capability and the
// memory size from it.
vbe_controller_info vbe_controller_info_buffer;
vbe_mode_info vbe_mode_info_buffer;

bool find_controller() {
    const vbe_controller_info& info = vbe_controller_info_buffer;
    bios_request request;
    request.di = offset_of(&info);
    return request.ask(VBE_GET_CONTROLLER_INFO).ax == VBE_SUCCESS && info.signature == VBE_SIGNATURE &&
           info.version >= OLDEST_USABLE_VERSION;
}

// Null when the BIOS does not know the mode. The next call overwrites the record.
const vbe_mode_info* query_mode(u16 number) {
    // Cleared so that a field the BIOS leaves alone reads as zero, not as the previous mode's
    // value.
    vbe_mode_info_buffer = {};
    bios_request request;
    request.cx = number;
    request.di = offset_of(&vbe_mode_info_buffer);
    return request.ask(VBE_GET_MODE_INFO).ax == VBE_SUCCESS ? &vbe_mode_info_buffer : nullptr;
}

bool has_plain_pixels(const vbe_mode_info& info) {
    return (info.memory_model == VBE_PACKED_PIXEL || info.memory_model == VBE_DIRECT_COLOUR) && info.planes == 1;
}

// Lists text modes, and colour graphics with a linear frame buffer and one plane. Number 0x117
// gets the id 0x317; a depth of 0 marks a text mode.
void list_if_usable(mode_list_builder& list, u16 number) {
    const vbe_mode_info* info = query_mode(number);
    if (!info || !(info->is_text() || (info->has_frame_buffer() && has_plain_pixels(*info)))) return;
    list.add({.id = static_cast<u16>(FIRST_VESA_ID + number),
              .x = info->width,
              .y = info->height,
              .depth = info->is_text() ? u8{0} : info->bits_per_pixel});
}

bool set_mode(u16 number) {
    bios_request request;
    request.bx = number;
    return request.ask(VBE_SET_MODE).ax == VBE_SUCCESS;
}

// Returns the bits that a palette entry has for each colour.
u8 widen_dac() {
    if (!(vbe_controller_info_buffer.capabilities & VBE_SWITCHABLE_DAC)) return STANDARD_DAC_WIDTH;
    bios_request request;
    request.bh = WIDE_DAC_WIDTH;
    const bios_register_record answer = request.ask(VBE_SET_DAC_WIDTH);
    // BH is the width that was set, which may be less than the one asked for.
    return answer.ax == VBE_SUCCESS ? answer.bh : STANDARD_DAC_WIDTH;
}

// Where a pixel is an index, the fields describe the palette.
void describe_colours(screen_info& screen, const vbe_mode_info& info) {
    vbe_colour_layout colours = info.colours;
    if (info.bits_per_pixel <= MAX_PALETTE_DEPTH) {
        const vbe_colour_field field = {.size = widen_dac(), .position = 0};
        // With 8 bits per pixel and a 6-bit DAC, all four fields become size 6 at position 0.
        colours = {field, field, field, field};
    }
    // The one store below fills the fields from red_size up to vesapm_seg, so they must span
    // exactly the layout's size.
    static_assert(offsetof(screen_info, red_size) + sizeof colours == offsetof(screen_info, vesapm_seg));
    store(&screen.red_size, colours);
}

void describe_frame_buffer(screen_info& screen, const vbe_mode_info& info) {
    screen.orig_video_isVGA = SCREEN_VESA_FRAME_BUFFER;
    screen.vesa_attributes = info.attributes;
    screen.lfb_linelength = info.bytes_per_line;
    screen.lfb_width = info.width;
    screen.lfb_height = info.height;
    screen.lfb_depth = info.bits_per_pixel;
    screen.pages = info.image_pages;
    screen.lfb_base = info.frame_buffer;
    screen.lfb_size = vbe_controller_info_buffer.total_memory;
    describe_colours(screen, info);

    const bios_register_record interface = bios_request().ask(VBE_GET_PROTECTED_MODE_INTERFACE);
    // This interface is optional; without it the frame buffer is still described.
    if (interface.ax != VBE_SUCCESS) return;
    screen.vesapm_seg = interface.es;
    screen.vesapm_off = interface.di;
}

}  // namespace

int vesa_detect() {
    mode_list_builder list(video_driver_table[VESA_DRIVER]);
    if (!find_controller()) return 0;
    // The list may lie outside our segment, so it is read through a far pointer, two bytes a step,
    // until its end mark or until there is no room for another entry.
    for (far_pointer next = vbe_controller_info_buffer.mode_numbers;; next.offset += sizeof(u16)) {
        const u16 number = peek<u16>(next);
        if (number == VBE_END_OF_LIST || !list.has_room()) return list.count();
        // Larger numbers would give ids beyond the driver's range.
        if (number < VESA_ID_COUNT) list_if_usable(list, number);
    }
}

int vesa_apply_mode(const video_mode_entry& mode) {
    const u16 number = mode.id - FIRST_VESA_ID;
    const vbe_mode_info* info = query_mode(number);
    // Looser than the listing: an id asked for directly may have a pixel layout that the menu
    // leaves out.
    if (!info || !(info->is_text() || info->has_frame_buffer())) return -1;
    const bool graphics = !info->is_text();
    // Graphics mode 0x117 is set as 0x4117. The screen's flags and forced sizes change only after
    // success, so a refusal leaves them as they were.
    if (!set_mode(graphics ? number | VBE_USE_LINEAR_FRAME_BUFFER : number)) return -1;

    graphic_mode_flag = graphics;
    if (graphics) {
        describe_frame_buffer(setup_zero_page.screen_info, *info);
    } else {
        // Both are 0 for an unlisted id, which leaves the size to the BIOS.
        forced_cols = mode.x;
        forced_rows = mode.y;
        restore_screen_flag = true;
    }
    return 0;
}

}  // namespace quern
