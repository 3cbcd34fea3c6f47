// Letting code run from memory that the firmware may have handed out as not executable.
#pragma once

#include "firmware-stub/uefi/dxe_services.h"
#include "firmware-stub/uefi/memory.h"

namespace quern {

// Each is null when the firmware lacks it.
extern DXE_SERVICES* dxe_services;
extern EFI_MEMORY_ATTRIBUTE_PROTOCOL* memory_attribute_protocol;

void find_protection_services();

// Covers whole pages. The protocol also makes them read-only; the DXE services leave them writable, and a failure of
// theirs is not passed on.
efi_status make_range_executable(u64 start, u64 size);

// Makes a loaded image's leading code read-only and executable, and the rest of it not executable.
void remap_image_protections(u64 image_base, u32 image_size, u64 code_size);

}  // namespace quern
