// The firmware variables that bear on the kernel's safety.
#pragma once

#include "firmware-stub/uefi/base.h"
#include "image/zero_page.h"

namespace quern {

inline constexpr efi_guid MOK_VARIABLE_GUID = "605dab50-e046-4300-abb6-3dd810dd8b23"_guid;
inline constexpr efi_guid MEMORY_ONLY_RESET_CONTROL_GUID = "e20939be-32d4-41be-a150-897f85d49829"_guid;

// Never `unset`.
secure_boot_state get_secure_boot_state();

// Asks firmware that knows how to clear memory after an unclean reset, so that no secret survives into another system.
efi_status request_memory_overwrite();

}  // namespace quern
