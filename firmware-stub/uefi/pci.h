// One function of a PCI device.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

enum EFI_PCI_IO_PROTOCOL_WIDTH : u32 { EfiPciIoWidthUint8, EfiPciIoWidthUint16 };

inline constexpr efi_guid EFI_PCI_IO_PROTOCOL_GUID = "4cf5b200-68b8-4ca5-9eec-b23e3f50029a"_guid;

struct EFI_PCI_IO_PROTOCOL {
    static constexpr efi_guid GUID = EFI_PCI_IO_PROTOCOL_GUID;

    using config_access = efi_status(EFIAPI*)(EFI_PCI_IO_PROTOCOL* self, EFI_PCI_IO_PROTOCOL_WIDTH width, u32 offset,
                                              usize count, void* buffer);

    unused_service PollMem, PollIo, Mem[2], Io[2];
    struct {
        config_access Read, Write;
    } Pci;
    unused_service CopyMem, Map, Unmap, AllocateBuffer, FreeBuffer, Flush;
    efi_status(EFIAPI* GetLocation)(EFI_PCI_IO_PROTOCOL* self, usize* segment, usize* bus, usize* device,
                                    usize* function);
    unused_service Attributes, GetBarAttributes, SetBarAttributes;
    u64 RomSize;
    const void* RomImage;
};
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci) == 48 && offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 112);
static_assert(sizeof(EFI_PCI_IO_PROTOCOL) == 160);

}  // namespace quern
