// Waiting for the user.
#pragma once

#include "firmware-stub/uefi/text_console.h"

namespace quern {

// EFI_TIMEOUT when the time is up first, EFI_UNSUPPORTED when there is no keyboard.
efi_status wait_for_keystroke(u64 microseconds, EFI_INPUT_KEY& key);

}  // namespace quern
