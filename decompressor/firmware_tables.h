// UEFI configuration tables, found from the zero page by reading memory alone. The firmware may be a 32-bit one.
#pragma once

#include "image/zero_page.h"
#include "lib/guid.h"

namespace quern {

enum class efi_environment { efi64, efi32, none };

// These two say so on the console when there is nothing to find.
efi_environment efi_environment_type(const boot_params& zero_page);
u64 efi_system_table_address(const boot_params& zero_page);

// 0, or ERROR_INVALID with the outputs untouched.
int efi_config_table_location(const boot_params& zero_page, u64* tables, u32* count);

// The address in the first entry with that GUID, or 0.
u64 efi_find_config_table_entry(const boot_params& zero_page, u64 tables, u32 count, efi_guid guid);

}  // namespace quern
