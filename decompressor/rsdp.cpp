#include "decompressor/rsdp.h"

#include "decompressor/console.h"
#include "decompressor/firmware_tables.h"
#include "lib/machine.h"
#include "lib/pc.h"

namespace quern {
namespace {

struct [[gnu::packed]] acpi_rsdp {
    u64 Signature;
    u8 Checksum;
    char OemId[6];
    u8 Revision;
    u32 RsdtAddress;
    // From revision 2 on.
    u32 Length;
    u64 XsdtAddress;
    u8 ExtendedChecksum;
    u8 Reserved[3];
};
static_assert(offsetof(acpi_rsdp, Length) == 20 && sizeof(acpi_rsdp) == 36);

constexpr u32 BIOS_DATA_AREA = 0x400;
constexpr u32 EBDA_SEARCH_SIZE = 0x400;
constexpr u32 BIOS_ROM = 0xe0000;
constexpr u32 BIOS_ROM_SIZE = 0x20000;

bool sums_to_zero(const void* bytes, usize size) {
    u8 sum = 0;
    for (usize i = 0; i < size; ++i) sum += static_cast<const u8*>(bytes)[i];
    return sum == 0;
}

bool is_valid(const acpi_rsdp& rsdp) {
    return rsdp.Signature == signature("RSD PTR ") && sums_to_zero(&rsdp, offsetof(acpi_rsdp, Length)) &&
           (rsdp.Revision < 2 || sums_to_zero(&rsdp, sizeof rsdp));
}

u64 scan_area(u32 start, u32 size) {
    for (u32 address = start; address < start + size; address += PARAGRAPH_SIZE) {
        if (is_valid(*at_fixed_address<acpi_rsdp>(address))) return address;
    }
    return 0;
}

u64 find_in_bios_areas() {
    const u32 ebda = load<u16>(fixed_memory(BDA_EBDA_SEGMENT)) * PARAGRAPH_SIZE;
    const u64 rsdp = ebda > BIOS_DATA_AREA ? scan_area(ebda, EBDA_SEARCH_SIZE) : 0;
    return rsdp != 0 ? rsdp : scan_area(BIOS_ROM, BIOS_ROM_SIZE);
}

u64 find_in_efi_tables(const boot_params& zero_page) {
    if (efi_environment_type(zero_page) == efi_environment::none) return 0;
    if (efi_system_table_address(zero_page) == 0) {
        fatal_error("EFI support advertised, but unable to locate system table.");
    }
    u64 tables;
    u32 count;
    if (efi_config_table_location(zero_page, &tables, &count) != 0 || tables == 0) {
        fatal_error("EFI config table not found.");
    }

    u64 rsdp = efi_find_config_table_entry(zero_page, tables, count, EFI_ACPI_20_TABLE_GUID);
    if (rsdp == 0) rsdp = efi_find_config_table_entry(zero_page, tables, count, ACPI_TABLE_GUID);
    if (rsdp == 0) console_write("Error getting RSDP address.\n");
    return rsdp;
}

}  // namespace

u64 find_rsdp_address() {
    u64 rsdp = zero_page_pointer->acpi_rsdp_addr;
    if (rsdp == 0) rsdp = find_in_efi_tables(*zero_page_pointer);
    if (rsdp == 0) rsdp = find_in_bios_areas();
    return rsdp;
}

}  // namespace quern
