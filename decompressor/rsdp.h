// The ACPI root pointer, which the kernel gets in the zero page.
#pragma once

#include "lib/guid.h"

namespace quern {

inline constexpr efi_guid EFI_ACPI_20_TABLE_GUID = "8868e871-e4f1-11d3-bc22-0080c73c8881"_guid;
inline constexpr efi_guid ACPI_TABLE_GUID = "eb9d2d30-2d88-11d3-9a16-0090273fc14d"_guid;

// The loader's word first, then the UEFI tables, then the BIOS areas. 0 when there is none.
u64 find_rsdp_address();

}  // namespace quern
