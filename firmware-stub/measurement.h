// Measuring what we hand to the kernel: into the TPM, or else into the registers of a confidential guest.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

enum measured_event : u32 { INITRD_EVENT, LOAD_OPTIONS_EVENT };

// EFI_UNSUPPORTED, without a message, when the machine measures nothing.
efi_status log_tagged_measurement(u64 address, u64 size, measured_event index);

}  // namespace quern
