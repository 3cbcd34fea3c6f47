// What the firmware knows of an image that it has loaded, and the boot option that it may have loaded it for.
#pragma once

#include "firmware-stub/uefi/system_table.h"

namespace quern {

inline constexpr efi_guid EFI_LOADED_IMAGE_PROTOCOL_GUID = "5b1b31a1-9562-11d2-8e3f-00a0c969723b"_guid;

struct EFI_LOADED_IMAGE_PROTOCOL {
    static constexpr efi_guid GUID = EFI_LOADED_IMAGE_PROTOCOL_GUID;

    u32 Revision;
    efi_handle ParentHandle;
    EFI_SYSTEM_TABLE* SystemTable;
    efi_handle DeviceHandle;
    EFI_DEVICE_PATH_PROTOCOL* FilePath;
    void* Reserved;
    u32 LoadOptionsSize;
    const void* LoadOptions;
};
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions) == 56);

constexpr u32 LOAD_OPTION_ACTIVE = 0x0001;
constexpr u32 LOAD_OPTION_HIDDEN = 0x0008;
constexpr u32 LOAD_OPTION_CATEGORY = 0x1f00;

// Behind it come the Description, which is UTF-16 text, the FilePathList and the OptionalData.
struct [[gnu::packed]] EFI_LOAD_OPTION {
    u32 Attributes;
    u16 FilePathListLength;
};
static_assert(sizeof(EFI_LOAD_OPTION) == 6);

}  // namespace quern
