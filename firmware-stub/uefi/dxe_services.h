// The DXE services of the Platform Initialization standard: the older way to change what memory allows.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

inline constexpr efi_guid DXE_SERVICES_TABLE_GUID = "05ad34ba-6f02-4214-952e-4da0398e2bb9"_guid;
constexpr u64 DXE_SERVICES_SIGNATURE = signature("DXE_SERV");

enum EFI_GCD_MEMORY_TYPE : u32 { EfiGcdMemoryTypeNonExistent, EfiGcdMemoryTypeReserved, EfiGcdMemoryTypeSystemMemory };

struct EFI_GCD_MEMORY_SPACE_DESCRIPTOR {
    u64 BaseAddress;
    u64 Length;
    u64 Capabilities;
    u64 Attributes;
    EFI_GCD_MEMORY_TYPE GcdMemoryType;
    efi_handle ImageHandle;
    efi_handle DeviceHandle;
};
static_assert(sizeof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR) == 56);

struct DXE_SERVICES {
    EFI_TABLE_HEADER Hdr;
    unused_service AddMemorySpace, AllocateMemorySpace, FreeMemorySpace, RemoveMemorySpace;
    efi_status(EFIAPI* GetMemorySpaceDescriptor)(u64 address, EFI_GCD_MEMORY_SPACE_DESCRIPTOR* descriptor);
    efi_status(EFIAPI* SetMemorySpaceAttributes)(u64 base, u64 length, u64 attributes);
};
static_assert(offsetof(DXE_SERVICES, SetMemorySpaceAttributes) == 64);

}  // namespace quern
