#include "decompressor/firmware_tables.h"

#include "decompressor/console.h"
#include "image/setup_data.h"

namespace quern {
namespace {

// `word` is as wide as the firmware's pointers.
template <typename word>
struct [[gnu::packed]] system_table_layout {
    u8 header[24];
    word vendor_consoles_and_services[10];
    word NumberOfTableEntries;
    word ConfigurationTable;
};
static_assert(offsetof(system_table_layout<u64>, NumberOfTableEntries) == 0x68);
static_assert(offsetof(system_table_layout<u32>, NumberOfTableEntries) == 0x40);

template <typename word>
struct [[gnu::packed]] config_entry_layout {
    efi_guid VendorGuid;
    word VendorTable;
};

// Left by a running kernel that starts us, since the system table's own pointers are virtual ones by then.
struct [[gnu::packed]] efi_handover_record {
    setup_data_record head;
    u64 unused[2];
    u64 config_tables;
};

u64 handed_over_tables(const boot_params& zero_page) {
    for (const auto* record = first_setup_data(zero_page); record; record = record->successor()) {
        if (record->type != SETUP_DATA_EFI) continue;
        const u64 tables = reinterpret_cast<const efi_handover_record*>(record)->config_tables;
        if (tables == 0) console_write("kexec EFI environment missing valid configuration table.\n");
        return tables;
    }
    return 0;
}

template <typename word>
int read_location(u64 system_table, u64 replacement, u64* tables, u32* count) {
    const auto& fields = *at_address<system_table_layout<word>>(system_table);
    *tables = replacement != 0 ? replacement : fields.ConfigurationTable;
    *count = low_half(fields.NumberOfTableEntries);
    return 0;
}

template <typename word>
u64 find_entry(u64 tables, u32 count, const efi_guid& guid) {
    const auto* entries = at_address<config_entry_layout<word>>(tables);
    for (u32 i = 0; i < count; ++i) {
        if (entries[i].VendorGuid == guid) return entries[i].VendorTable;
    }
    return 0;
}

}  // namespace

efi_environment efi_environment_type(const boot_params& zero_page) {
    switch (zero_page.efi_info.efi_loader_signature) {
    case EFI64_LOADER_SIGNATURE: return efi_environment::efi64;
    case EFI32_LOADER_SIGNATURE: return efi_environment::efi32;
    default: console_write("No EFI environment detected.\n"); return efi_environment::none;
    }
}

u64 efi_system_table_address(const boot_params& zero_page) {
    const u64 address = join_halves(zero_page.efi_info.efi_systab_hi, zero_page.efi_info.efi_systab);
    if (address == 0) console_write("EFI system table not found.");
    return address;
}

int efi_config_table_location(const boot_params& zero_page, u64* tables, u32* count) {
    if (!tables || !count) return ERROR_INVALID;
    const u64 system_table = efi_system_table_address(zero_page);
    if (system_table == 0) return ERROR_INVALID;

    switch (efi_environment_type(zero_page)) {
    case efi_environment::efi64: return read_location<u64>(system_table, handed_over_tables(zero_page), tables, count);
    case efi_environment::efi32: return read_location<u32>(system_table, 0, tables, count);
    default: return ERROR_INVALID;
    }
}

u64 efi_find_config_table_entry(const boot_params& zero_page, u64 tables, u32 count, efi_guid guid) {
    switch (efi_environment_type(zero_page)) {
    case efi_environment::efi64: return find_entry<u64>(tables, count, guid);
    case efi_environment::efi32: return find_entry<u32>(tables, count, guid);
    default: return 0;
    }
}

}  // namespace quern
