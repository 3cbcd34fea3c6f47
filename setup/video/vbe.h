// The records and functions of the VESA BIOS Extension, as far as we use them.
#pragma once

#include "setup/bios.h"
#include "setup/segments.h"

namespace quern {

constexpr bios_function VBE_GET_CONTROLLER_INFO = in_ax(BIOS_VIDEO, 0x4f00);
constexpr bios_function VBE_GET_MODE_INFO = in_ax(BIOS_VIDEO, 0x4f01);
constexpr bios_function VBE_SET_MODE = in_ax(BIOS_VIDEO, 0x4f02);
constexpr bios_function VBE_SET_DAC_WIDTH = in_ax(BIOS_VIDEO, 0x4f08);
constexpr bios_function VBE_GET_PROTECTED_MODE_INTERFACE = in_ax(BIOS_VIDEO, 0x4f0a);

// In AX.
constexpr u16 VBE_SUCCESS = 0x004f;

constexpr u16 VBE_END_OF_LIST = 0xffff;
// Added to a mode's number when it is set.
constexpr u16 VBE_USE_LINEAR_FRAME_BUFFER = 0x4000;

constexpr u32 VBE_SIGNATURE = signature("VESA");
// capabilities
constexpr u32 VBE_SWITCHABLE_DAC = 0x01;

// The BIOS fills this record, so the layout is fixed. It is packed because capabilities lies at
// 0x0a, and alignment would otherwise move a u32 to 0x0c.
struct [[gnu::packed]] vbe_controller_info {
    u32 signature;
    u16 version;
    u8 unused_06[0x4];
    u32 capabilities;
    // Leads to a list of u16 numbers that VBE_END_OF_LIST closes.
    far_pointer mode_numbers;
    u16 total_memory;  // in blocks of 64 KiB
    u8 unused_14[0xec];
};
static_assert(offsetof(vbe_controller_info, total_memory) == 0x12 && sizeof(vbe_controller_info) == 256);

// attributes
constexpr u16 VBE_SUPPORTED = 0x01;
constexpr u16 VBE_TELETYPE = 0x04;
constexpr u16 VBE_COLOUR = 0x08;
constexpr u16 VBE_GRAPHICS = 0x10;
constexpr u16 VBE_LINEAR_FRAME_BUFFER = 0x80;

// The BIOS may report other models; the fixed underlying type lets the field hold them.
enum vbe_memory_model : u8 { VBE_PACKED_PIXEL = 4, VBE_DIRECT_COLOUR = 6 };

// The number of bits of a colour and the place of its lowest bit: in 5:6:5 pixels red has size 5
// and position 11.
struct vbe_colour_field {
    u8 size, position;
};

// Its eight bytes have the order of the zero page's fields from red_size on, where
// describe_colours stores them in one go.
struct vbe_colour_layout {
    vbe_colour_field red, green, blue, reserved;
};

struct [[gnu::packed]] vbe_mode_info {
    u16 attributes;
    u8 unused_02[0xe];
    u16 bytes_per_line;
    u16 width;
    u16 height;
    u8 unused_16[0x2];
    u8 planes;
    u8 bits_per_pixel;
    u8 unused_1a;
    vbe_memory_model memory_model;
    u8 unused_1c;
    u8 image_pages;
    u8 unused_1e;
    vbe_colour_layout colours;
    u8 unused_27;
    u32 frame_buffer;
    u8 unused_2c[0xd4];

    // Wants every bit, not just one: has_frame_buffer needs 0x99, so attributes of 0x19 fail for
    // want of the linear frame buffer.
    bool has(u16 wanted) const { return (attributes & wanted) == wanted; }
    bool is_text() const { return has(VBE_SUPPORTED | VBE_TELETYPE) && !has(VBE_GRAPHICS); }
    bool has_frame_buffer() const { return has(VBE_SUPPORTED | VBE_COLOUR | VBE_GRAPHICS | VBE_LINEAR_FRAME_BUFFER); }
};
static_assert(offsetof(vbe_mode_info, planes) == 0x18 && offsetof(vbe_mode_info, colours) == 0x1f);
static_assert(offsetof(vbe_mode_info, frame_buffer) == 0x28 && sizeof(vbe_mode_info) == 256);

}  // namespace quern
