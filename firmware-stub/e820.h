// The firmware's last memory map in E820 form: in the zero page, and in a setup_data record when that is full.
#pragma once

#include "firmware-stub/uefi/base.h"
#include "image/setup_data.h"

namespace quern {

constexpr u32 e820_extension_size(u32 records) {
    return u32{sizeof(setup_data_record)} + records * u32{sizeof(e820_record)};
}

// Converts the map that efi_info points to, and calls no firmware service. `extension` is a buffer of `capacity` bytes,
// which may be 0; EFI_BUFFER_TOO_SMALL when it is needed and will not do.
efi_status convert_to_e820(boot_params& zero_page, setup_data_record* extension, u32 capacity);

}  // namespace quern
