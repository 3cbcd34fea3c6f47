// SMBIOS records, as the Platform Initialization standard serves them.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

// Behind the formatted area come the record's strings, numbered from 1 and ended by an empty one.
struct [[gnu::packed]] EFI_SMBIOS_TABLE_HEADER {
    u8 Type;
    u8 Length;  // of the formatted area, with this header
    u16 Handle;
};

constexpr u8 SMBIOS_SYSTEM_INFORMATION = 1;

struct [[gnu::packed]] smbios_system_information {
    EFI_SMBIOS_TABLE_HEADER Header;
    u8 Manufacturer;
    u8 ProductName;
};
static_assert(offsetof(smbios_system_information, ProductName) == 5);

// As the handle to go on from, it starts the search.
constexpr u16 SMBIOS_HANDLE_PI_RESERVED = 0xfffe;

inline constexpr efi_guid EFI_SMBIOS_PROTOCOL_GUID = "03583ff6-cb36-4940-947e-b9b39f4afaf7"_guid;

struct EFI_SMBIOS_PROTOCOL {
    static constexpr efi_guid GUID = EFI_SMBIOS_PROTOCOL_GUID;

    unused_service Add, UpdateString, Remove;
    efi_status(EFIAPI* GetNext)(EFI_SMBIOS_PROTOCOL* self, u16* handle, const u8* type,
                                const EFI_SMBIOS_TABLE_HEADER** record, efi_handle* producer);
};
static_assert(offsetof(EFI_SMBIOS_PROTOCOL, GetNext) == 24);

}  // namespace quern
