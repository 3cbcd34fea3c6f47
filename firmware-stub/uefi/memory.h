// The memory map, and the protocols that change what memory allows.
#pragma once

#include "firmware-stub/uefi/base.h"
#include "lib/x86.h"

namespace quern {

enum EFI_ALLOCATE_TYPE : u32 { AllocateAnyPages, AllocateMaxAddress, AllocateAddress };

enum EFI_MEMORY_TYPE : u32 {
    EfiReservedMemoryType,
    EfiLoaderCode,
    EfiLoaderData,
    EfiBootServicesCode,
    EfiBootServicesData,
    EfiRuntimeServicesCode,
    EfiRuntimeServicesData,
    EfiConventionalMemory,
    EfiUnusableMemory,
    EfiACPIReclaimMemory,
    EfiACPIMemoryNVS,
    EfiMemoryMappedIO,
    EfiMemoryMappedIOPortSpace,
    EfiPalCode,
    EfiPersistentMemory,
    EfiUnacceptedMemoryType,
    EfiMaxMemoryType,
};
static_assert(EfiUnacceptedMemoryType == 15);

constexpr u64 EFI_MEMORY_WB = 0x8;
constexpr u64 EFI_MEMORY_XP = 0x4000;
constexpr u64 EFI_MEMORY_MORE_RELIABLE = 0x10000;
constexpr u64 EFI_MEMORY_RO = 0x20000;
constexpr u64 EFI_MEMORY_HOT_PLUGGABLE = 0x100000;

// In a map, the firmware may leave room between one and the next.
struct EFI_MEMORY_DESCRIPTOR {
    EFI_MEMORY_TYPE Type;
    u64 PhysicalStart;
    u64 VirtualStart;
    u64 NumberOfPages;
    u64 Attribute;

    u64 size() const { return NumberOfPages * PAGE_SIZE; }
    u64 end() const { return PhysicalStart + size(); }
};
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40);

inline constexpr efi_guid EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID = "f4560cf6-40ec-4b4a-a192-bf1d57d0b189"_guid;

struct EFI_MEMORY_ATTRIBUTE_PROTOCOL {
    static constexpr efi_guid GUID = EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID;

    efi_status(EFIAPI* GetMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL* self, u64 base, u64 length, u64* attributes);
    efi_status(EFIAPI* SetMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL* self, u64 base, u64 length, u64 attributes);
    efi_status(EFIAPI* ClearMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL* self, u64 base, u64 length,
                                              u64 attributes);
};
static_assert(offsetof(EFI_MEMORY_ATTRIBUTE_PROTOCOL, SetMemoryAttributes) == 8);
static_assert(offsetof(EFI_MEMORY_ATTRIBUTE_PROTOCOL, ClearMemoryAttributes) == 16);
static_assert(sizeof(EFI_MEMORY_ATTRIBUTE_PROTOCOL) == 24);

inline constexpr efi_guid MEMORY_ACCEPTANCE_PROTOCOL_GUID = "c5a010fe-38a7-4531-8a4a-0500d2fd1649"_guid;

struct memory_acceptance_protocol {
    static constexpr efi_guid GUID = MEMORY_ACCEPTANCE_PROTOCOL_GUID;

    efi_status(EFIAPI* announce_support)(memory_acceptance_protocol* self);
};

}  // namespace quern
