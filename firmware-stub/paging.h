// Leaving 5-level paging under UEFI. It takes two steps: the trampoline needs memory from the firmware, but the
// firmware must be gone before we change its paging.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

// Gets the trampoline ready, if the processor has 5-level paging at all.
efi_status efi_setup_5level_paging();

// Calls no firmware service.
void leave_5level_paging();

}  // namespace quern
