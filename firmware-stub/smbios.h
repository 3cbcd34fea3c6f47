// What the firmware says of the machine.
#pragma once

#include "firmware-stub/uefi/smbios.h"

namespace quern {

// The first record of that type, or null.
const EFI_SMBIOS_TABLE_HEADER* smbios_find_record(u8 type);

// The string that a field of the record gives the number of, or null. Number 0 gives the first string too.
const char* smbios_record_string(const EFI_SMBIOS_TABLE_HEADER* record, const u8* field);

}  // namespace quern
