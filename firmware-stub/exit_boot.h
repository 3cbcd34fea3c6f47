// Taking the machine from the firmware.
#pragma once

#include "firmware-stub/uefi/base.h"
#include "image/zero_page.h"

namespace quern {

// Leaves boot services and gives the zero page the memory map. After a failure the firmware is still there to be told;
// after a success it must not be called again.
efi_status exit_boot(efi_handle image, boot_params& zero_page);

}  // namespace quern
