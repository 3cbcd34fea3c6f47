// Files on a volume, and files that a driver serves by their device path.
#pragma once

#include "firmware-stub/uefi/device_path.h"

namespace quern {

constexpr u64 EFI_FILE_MODE_READ = 1;
constexpr u64 EFI_FILE_DIRECTORY = 0x10;

struct EFI_FILE_PROTOCOL {
    u64 Revision;
    efi_status(EFIAPI* Open)(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** file, const char16_t* name, u64 mode,
                             u64 attributes);
    efi_status(EFIAPI* Close)(EFI_FILE_PROTOCOL* self);
    unused_service Delete;
    efi_status(EFIAPI* Read)(EFI_FILE_PROTOCOL* self, usize* size, void* buffer);
    unused_service Write, GetPosition, SetPosition;
    efi_status(EFIAPI* GetInfo)(EFI_FILE_PROTOCOL* self, const efi_guid* kind, usize* size, void* buffer);
};
static_assert(offsetof(EFI_FILE_PROTOCOL, GetInfo) == 64);

inline constexpr efi_guid EFI_FILE_INFO_ID = "09576e92-6d3f-11d2-8e39-00a0c969723b"_guid;

// The FileName follows.
struct EFI_FILE_INFO {
    u64 Size;
    u64 FileSize;
    u64 PhysicalSize;
    u8 CreateTime[16], LastAccessTime[16], ModificationTime[16];
    u64 Attribute;
};
static_assert(sizeof(EFI_FILE_INFO) == 80);

inline constexpr efi_guid EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID = "964e5b22-6459-11d2-8e39-00a0c969723b"_guid;

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    static constexpr efi_guid GUID = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;

    u64 Revision;
    efi_status(EFIAPI* OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root);
};
static_assert(sizeof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL) == 16);

inline constexpr efi_guid EFI_LOAD_FILE2_PROTOCOL_GUID = "4006c0c1-fcb3-403e-996d-4a6c8724e06d"_guid;

struct EFI_LOAD_FILE2_PROTOCOL {
    static constexpr efi_guid GUID = EFI_LOAD_FILE2_PROTOCOL_GUID;

    efi_status(EFIAPI* LoadFile)(EFI_LOAD_FILE2_PROTOCOL* self, const EFI_DEVICE_PATH_PROTOCOL* path, bool boot_policy,
                                 usize* size, void* buffer);
};

}  // namespace quern
