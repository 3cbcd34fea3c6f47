// Choosing among the modes of a graphics output.
#pragma once

#include "firmware-stub/uefi/graphics.h"

namespace quern {

// The mode that gop_option asks for; the current one when that cannot be had.
u32 choose_graphics_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL& gop);

// From the lowest set bit to the highest, gaps included. Both are 0 for an empty mask.
void mask_field_pos_size(u32 mask, u8& position, u8& size);

u8 gop_pixel_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks);

}  // namespace quern
