// Device paths: runs of nodes, each at any alignment.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

constexpr u8 MEDIA_DEVICE_PATH = 0x04;
constexpr u8 MEDIA_VENDOR_DP = 0x03;
constexpr u8 MEDIA_FILEPATH_DP = 0x04;  // the node's data is UTF-16 text

constexpr u8 END_DEVICE_PATH_TYPE = 0x7f;
constexpr u8 LEGACY_END_DEVICE_PATH_TYPE = 0xff;
constexpr u8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xff;

// The head of a node.
struct [[gnu::packed]] EFI_DEVICE_PATH_PROTOCOL {
    u8 Type;
    u8 SubType;
    u16 Length;  // with the head

    bool ends_path() const {
        return (Type == END_DEVICE_PATH_TYPE || Type == LEGACY_END_DEVICE_PATH_TYPE) &&
               SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
    }
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

struct [[gnu::packed]] VENDOR_DEVICE_PATH {
    EFI_DEVICE_PATH_PROTOCOL Header;
    efi_guid VendorGuid;
};
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20);

inline constexpr efi_guid EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID = "05c99a21-c70f-4ad2-8a5f-35df3343f51e"_guid;

struct EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL {
    static constexpr efi_guid GUID = EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID;

    unused_service ConvertTextToDeviceNode;
    // The path is pool memory, and the caller's.
    EFI_DEVICE_PATH_PROTOCOL*(EFIAPI* ConvertTextToDevicePath)(const char16_t* text);
};
static_assert(sizeof(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL) == 16);

}  // namespace quern
