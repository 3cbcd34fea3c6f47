// Describing the firmware's frame buffer to the kernel.
#pragma once

#include "firmware-stub/uefi/base.h"
#include "image/zero_page.h"

namespace quern {

// Fills screen_info from a graphics output, or else from a UGA device, or else with zeros.
void setup_graphics(boot_params& zero_page);

// Chooses a graphics output, sets the mode that gop_option asks for, and describes the mode that results.
// EFI_NOT_FOUND when none has a frame buffer.
efi_status configure_graphics_output(screen_info& screen, const efi_guid& protocol, usize handle_bytes);

}  // namespace quern
