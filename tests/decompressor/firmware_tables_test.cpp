/*
 * The search for the ACPI root pointer is tested source by source: the loader's own word, then the
 * UEFI configuration tables, then a scan of the BIOS areas. Fake tables and RSDP copies are placed
 * in memory, and both the address found and the console message are compared. A kernel started
 * from a running one may replace the configuration tables through a setup data record. Firmware
 * tables that are announced but absent halt the boot.
 */
#include <numeric>

#include "decompressor/rsdp.h"
#include "image/setup_data.h"
#include "tests/decompressor/efi_tables.h"
#include "tests/support/fake_machine.h"

namespace quern {
namespace {

// This differs from the ACPI 2.0 GUID in its last digit alone, so a comparison that stops early
// would take it for a match.
constexpr efi_guid OTHER_GUID = "8868e871-e4f1-11d3-bc22-0080c73c8880"_guid;

efi_tables tables, handed_over;

struct rsdp_copy {
    u32 address;
    u8 revision = 0;
    int damaged_byte = 35;  // only the sum of revision 2 covers this one

    void write(fake_machine& machine) const {
        auto& rsdp = machine.low<u8[36]>(address);
        store(rsdp, signature("RSD PTR "));
        rsdp[15] = revision;
        // The checksum comes after the signature and revision because it has to bring the first 20
        // bytes to 0 modulo 256. Bytes 20 to 35 are left zero, so the sum over all 36 that
        // revision 2 needs comes out as well, until the next line damages one byte.
        rsdp[8] = static_cast<u8>(-std::accumulate(rsdp, rsdp + 20, 0));
        if (damaged_byte >= 0) ++rsdp[damaged_byte];
    }
};

TEST(rsdp, the_bios_areas_give_the_first_sound_copy) {
    // The EBDA word is a segment: 0x9fc0 means 0x9fc00, and 0x9fff0 is the last 16-byte slot of
    // its first KiB. With 0x9000, the copy at 0x90400 is just past that KiB. Segment 0x40 would
    // cover 0x500 but is too low to be believed.
    const struct {
        const char* name;
        u16 ebda;
        std::vector<rsdp_copy> copies;
        u64 found;
    } cases[] = {
        {"none", 0x9fc0, {}, 0},
        {"the EBDA comes first", 0x9fc0, {{0xe0000}, {0x9fff0}}, 0x9fff0},
        {"but only its first KiB", 0x9000, {{0x90400}, {0xffff0}}, 0xffff0},
        {"no EBDA", 0x40, {{0x500}}, 0},
        {"misaligned", 0, {{0xe0008}}, 0},
        {"bad sums", 0, {{0xe0000, 0, 19}, {0xe0100, 2, 35}, {0xe0200, 2, -1}, {0xe0300}}, 0xe0200},
    };
    for (const auto& [name, ebda, copies, found] : cases) {
        SCOPED_TRACE(name);
        fake_machine machine;
        machine.open_console();
        machine.low<u16>(0x40e) = ebda;
        for (const rsdp_copy& copy : copies) copy.write(machine);
        EXPECT_EQ(find_rsdp_address(), found);
        EXPECT_EQ(machine.console(), "No EFI environment detected.\n");
    }
}

TEST(rsdp, the_loader_comes_before_the_uefi_tables_and_those_before_the_bios_areas) {
    const struct {
        const char* name;
        u64 from_loader;
        std::vector<efi_tables::entry> entries;
        u64 found;
    } cases[] = {
        {"the loader's word", 0x99, {{EFI_ACPI_20_TABLE_GUID, 0x20}}, 0x99},
        {"the first of ACPI 2.0",
         0,
         {{ACPI_TABLE_GUID, 0x10}, {EFI_ACPI_20_TABLE_GUID, 0x20}, {EFI_ACPI_20_TABLE_GUID, 0x21}},
         0x20},
        {"ACPI 1.0", 0, {{OTHER_GUID, 0x30}, {EFI_ACPI_20_TABLE_GUID, 0}, {ACPI_TABLE_GUID, 0x10}}, 0x10},
        {"neither", 0, {{OTHER_GUID, 0x30}}, 0xe0000},
    };
    for (const int bits : {32, 64}) {
        for (const auto& [name, from_loader, entries, found] : cases) {
            SCOPED_TRACE(testing::Message() << bits << "-bit firmware, " << name);
            fake_machine machine;
            machine.open_console();
            // A sound copy waits in the BIOS area in each row, so finding 0xe0000 means that the
            // search got past the UEFI tables. That fallback is also the one result that prints an
            // error.
            rsdp_copy{0xe0000}.write(machine);
            tables.offer(machine.zero_page, bits, entries);
            machine.zero_page.acpi_rsdp_addr = from_loader;
            EXPECT_EQ(find_rsdp_address(), found);
            EXPECT_EQ(machine.console(), found == 0xe0000 ? "Error getting RSDP address.\n" : "");
        }
    }
}

TEST(rsdp, tables_that_a_running_kernel_hands_over_replace_those_of_64bit_firmware) {
    const struct {
        int bits;
        u64 replacement;
        u64 found;
        const char* message;
    } cases[] = {
        {64, handed_over.entries_address(), 0x22, ""},
        {64, 0, 0x11, "kexec EFI environment missing valid configuration table.\n"},
        {32, handed_over.entries_address(), 0x11, ""},
    };
    for (const auto& [bits, replacement, found, message] : cases) {
        SCOPED_TRACE(testing::Message() << bits << "-bit firmware, " << replacement);
        fake_machine machine;
        machine.open_console();
        handed_over.offer(machine.zero_page, bits, {{EFI_ACPI_20_TABLE_GUID, 0x22}});
        // The second offer overwrites the system table address in the zero page, so the firmware's
        // tables are the ones announced and handed_over can be reached just through the record.
        tables.offer(machine.zero_page, bits, {{EFI_ACPI_20_TABLE_GUID, 0x11}});
        const struct {
            setup_data_record head;
            u64 data[3];
        } record = {{.type = SETUP_DATA_EFI}, {0, 0, replacement}};
        // A record of another type comes first, so the EFI record is found only by following the
        // list. The replacement's address is the third word of its data.
        const setup_data_record first = {.next = address_of(&record), .type = SETUP_DATA_PCI_ROM};
        machine.zero_page.hdr.setup_data = address_of(&first);
        EXPECT_EQ(find_rsdp_address(), found);
        EXPECT_EQ(machine.console(), message);
    }
}

TEST(rsdp, uefi_that_is_advertised_but_missing_halts) {
    fake_machine machine;
    tables.offer(machine.zero_page, 64, {});
    // This clears the pointer at its 64-bit offset, which is why the tables are offered with 64
    // bits.
    tables.forget_entries();
    EXPECT_TRUE(machine.halts_with("EFI config table not found.", find_rsdp_address));
    machine.zero_page.efi_info.efi_systab = 0;
    EXPECT_TRUE(machine.halts_with("EFI support advertised, but unable to locate system table.", find_rsdp_address));
}

}  // namespace
}  // namespace quern
