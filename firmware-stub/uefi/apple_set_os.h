// How Apple's firmware is told what it is booting.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

inline constexpr efi_guid APPLE_SET_OS_GUID = "c5c5da95-7d5c-45e6-b2f1-3fd52bb10077"_guid;

struct apple_set_os {
    static constexpr efi_guid GUID = APPLE_SET_OS_GUID;
    // The first interface_version that has each service.
    static constexpr u64 WITH_OS_VERSION = 1;
    static constexpr u64 WITH_OS_VENDOR = 2;

    u64 interface_version;
    efi_status(EFIAPI* set_os_version)(const char* version);
    efi_status(EFIAPI* set_os_vendor)(const char* vendor);
};
static_assert(sizeof(apple_set_os) == 24);

}  // namespace quern
