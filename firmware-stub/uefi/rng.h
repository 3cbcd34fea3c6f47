// The firmware's random numbers.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

inline constexpr efi_guid EFI_RNG_PROTOCOL_GUID = "3152bca5-eade-433d-862e-c01cdc291f44"_guid;
inline constexpr efi_guid EFI_RNG_ALGORITHM_RAW = "e43176d7-b6e8-4827-b784-7ffdc4b68561"_guid;

struct EFI_RNG_PROTOCOL {
    static constexpr efi_guid GUID = EFI_RNG_PROTOCOL_GUID;

    unused_service GetInfo;
    // No algorithm means the firmware's default.
    efi_status(EFIAPI* GetRNG)(EFI_RNG_PROTOCOL* self, const efi_guid* algorithm, usize size, u8* buffer);
};
static_assert(sizeof(EFI_RNG_PROTOCOL) == 16);

}  // namespace quern
