// What the stub leaves for the kernel beside the zero page: four configuration tables and a setup_data record. The
// fifth table, that of unaccepted memory, is shared with the decompressor and described there.
#pragma once

#include "firmware-stub/uefi/memory.h"
#include "image/setup_data.h"

namespace quern {

inline constexpr efi_guid MEMORY_MAP_SNAPSHOT_GUID = "800f683f-d08b-423a-a293-965c3c6fe2b4"_guid;

// The descriptors follow.
struct memory_map_snapshot {
    usize map_bytes;
    usize descriptor_size;
    u32 descriptor_version;
    usize memory_map_key;
    usize buffer_bytes;

    u32 count() const { return low_half(map_bytes / descriptor_size); }
    EFI_MEMORY_DESCRIPTOR& descriptor(u32 index) const {
        return *at_address<EFI_MEMORY_DESCRIPTOR>(address_of(this + 1) + index * descriptor_size);
    }
};
static_assert(sizeof(memory_map_snapshot) == 40);

inline constexpr efi_guid QUERN_EFI_INITRD_MEDIA_GUID = "5568e427-68fc-4f3d-ac74-ca555231cc68"_guid;

struct initrd_table {
    u64 initrd_address;
    u64 initrd_length;
};
static_assert(sizeof(initrd_table) == 16);

inline constexpr efi_guid RANDOM_SEED_TABLE_GUID = "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b"_guid;

struct random_seed_table {
    u32 seed_bytes;

    u8* seed() const { return at_address(address_of(this + 1)); }
};
static_assert(sizeof(random_seed_table) == 4);

inline constexpr efi_guid TPM_EVENT_LOG_TABLE_GUID = "b7799cb0-eca2-4943-9667-1fae07b747fa"_guid;

struct tpm_event_log_table {
    u32 log_bytes;
    u32 final_events_bytes;  // how much of the firmware's final-events table this log holds already
    u8 log_format;

    // It starts in the record's padding.
    u8* log() const { return at_address(address_of(&log_format + 1)); }
};
static_assert(offsetof(tpm_event_log_table, log_format) == 8 && sizeof(tpm_event_log_table) == 12);

struct pci_rom_record {
    setup_data_record head;
    u16 vendor;
    u16 devid;
    u32 unused;
    u64 rom_bytes;
    u64 location_segment;
    u64 location_bus;
    u64 location_device;
    u64 location_function;

    u8* rom_data() const { return at_address(address_of(this + 1)); }
};
static_assert(offsetof(pci_rom_record, rom_bytes) == 0x18 && sizeof(pci_rom_record) == 0x40);

}  // namespace quern
