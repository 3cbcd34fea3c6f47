// The configuration tables that the EFI stub leaves. On other roads they may be missing, or lie beyond our page tables.
#include "decompressor/memory_acceptance.h"
#include "demo/checksum.h"
#include "demo/console.h"
#include "demo/report.h"
#include "firmware-stub/event_size.h"
#include "firmware-stub/kernel_tables.h"
#include "firmware-stub/uefi/system_table.h"

namespace quern::demo {
namespace {

template <typename T>
const T* if_mapped(const T* record, u64 size = sizeof(T)) {
    return record && is_mapped(address_of(record), size) ? record : nullptr;
}

const char* name_of(secure_boot_state state) {
    switch (state) {
    case secure_boot_state::undetermined: return "undetermined";
    case secure_boot_state::disabled: return "disabled";
    case secure_boot_state::enabled: return "enabled";
    default: return "not stated";
    }
}

void report(const memory_map_snapshot& map) {
    if (!if_mapped(&map, sizeof map + map.map_bytes)) return;
    u64 free = 0;
    for (u32 i = 0; i < map.count(); ++i) {
        if (map.descriptor(i).Type == EfiConventionalMemory) free += map.descriptor(i).size();
    }
    print("  memory map table: %u descriptors, %lu MiB free\n", map.count(), free / MiB);
}

void report(const initrd_table& initrd) {
    print("  initrd table: %lu bytes at %#lx\n", initrd.initrd_length, initrd.initrd_address);
}

void report(const random_seed_table& table) {
    if (!if_mapped(table.seed(), table.seed_bytes)) return;
    print("  random seed: %u bytes, checksum %08x\n", table.seed_bytes, checksum(table.seed(), table.seed_bytes));
}

void report(const unaccepted_memory_table& table) {
    print("  unaccepted memory: somewhere in the %lu MiB from %#lx\n", table.covered_bytes() / MiB,
          table.first_address);
}

// An event ends with its data, and a tagged event's data with a description that follows its own size.
void report_tagged_event(const TCG_PCR_EVENT2& event, u32 size) {
    const char* end = at_address<char>(address_of(&event) + size);
    for (u32 length = 1; sizeof event + sizeof(TCG_PCClientTaggedEvent) + length <= size; ++length) {
        const auto tag = load<TCG_PCClientTaggedEvent>(end - length - sizeof(TCG_PCClientTaggedEvent));
        if (tag.taggedEventDataSize != length) continue;
        return print("    PCR %u, tag %#x: \"%.*s\"\n", event.PCRIndex, tag.taggedEventID, length, end - length);
    }
}

void report(const tpm_event_log_table& table) {
    if (!if_mapped(table.log(), table.log_bytes)) return;
    print("  event log: format %u, %u bytes\n", table.log_format, table.log_bytes);
    if (table.log_format != EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 || table.log_bytes == 0) return;

    const auto& first = *reinterpret_cast<const TCG_PCR_EVENT*>(table.log());
    for (u64 offset = sizeof first + first.EventSize; offset < table.log_bytes;) {
        const auto& event = *reinterpret_cast<const TCG_PCR_EVENT2*>(table.log() + offset);
        const u32 size = event2_size(event, first);
        if (size == 0 || size > table.log_bytes - offset) return print("    damaged from byte %lu on\n", offset);
        if (event.EventType == EV_EVENT_TAG) report_tagged_event(event, size);
        offset += size;
    }
}

template <typename T>
void report_if(const EFI_CONFIGURATION_TABLE& entry, const efi_guid& guid) {
    if (entry.VendorGuid != guid) return;
    if (const T* table = if_mapped(static_cast<const T*>(entry.VendorTable))) report(*table);
}

}  // namespace

void report_uefi(const boot_params& zero_page) {
    const efi_info& info = zero_page.efi_info;
    if (info.efi_loader_signature != EFI64_LOADER_SIGNATURE) return;
    print("  Secure Boot: %s\n", name_of(zero_page.secure_boot));

    const auto* system = if_mapped(at_address<EFI_SYSTEM_TABLE>(join_halves(info.efi_systab_hi, info.efi_systab)));
    if (!system) return;
    const usize count = system->NumberOfTableEntries;
    const auto* entries = if_mapped(system->ConfigurationTable, count * sizeof(EFI_CONFIGURATION_TABLE));
    for (usize i = 0; entries && i < count; ++i) {
        report_if<memory_map_snapshot>(entries[i], MEMORY_MAP_SNAPSHOT_GUID);
        report_if<initrd_table>(entries[i], QUERN_EFI_INITRD_MEDIA_GUID);
        report_if<random_seed_table>(entries[i], RANDOM_SEED_TABLE_GUID);
        report_if<tpm_event_log_table>(entries[i], TPM_EVENT_LOG_TABLE_GUID);
        report_if<unaccepted_memory_table>(entries[i], UNACCEPTED_MEMORY_TABLE_GUID);
    }
}

void report_option_rom(const setup_data_record& record) {
    const auto& rom = *at_address<const pci_rom_record>(address_of(&record));
    print("  device %04x:%04x at %04lx:%02lx:%02lx.%lx, %lu bytes, checksum %08x\n", rom.vendor, rom.devid,
          rom.location_segment, rom.location_bus, rom.location_device, rom.location_function, rom.rom_bytes,
          checksum(rom.rom_data(), rom.rom_bytes));
}

}  // namespace quern::demo
