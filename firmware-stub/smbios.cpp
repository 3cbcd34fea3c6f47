#include "firmware-stub/smbios.h"

#include "firmware-stub/firmware.h"
#include "lib/string.h"

namespace quern {

const EFI_SMBIOS_TABLE_HEADER* smbios_find_record(u8 type) {
    auto* smbios = find_protocol<EFI_SMBIOS_PROTOCOL>();
    u16 handle = SMBIOS_HANDLE_PI_RESERVED;
    const EFI_SMBIOS_TABLE_HEADER* record;
    if (!smbios || failed(smbios->GetNext(smbios, &handle, &type, &record, nullptr))) return nullptr;
    return record;
}

const char* smbios_record_string(const EFI_SMBIOS_TABLE_HEADER* record, const u8* field) {
    if (!record) return nullptr;
    const char* text = at_address<char>(address_of(record) + record->Length);
    for (u32 number = 1; number < *field; ++number) {
        if (*text == '\0') return nullptr;
        text += strlen(text) + 1;
    }
    return text;
}

}  // namespace quern
