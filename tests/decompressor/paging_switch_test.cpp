#include "decompressor/paging_switch.h"

#include "tests/support/fake_machine.h"
#include "tests/support/kernel_builder.h"

namespace quern {
namespace {

struct five_level_machine : fake_machine {
    five_level_machine() {
        lower[7] = 0x7007;
        // With a no-execute and an ignored bit, neither of which belongs to the address.
        root[0] = address_of(lower) | 0x8010000000000063;
        cr3 = address_of(root) | 0x18;
        cr4 = CR4_PAE | CR4_LA57;
    }

    alignas(PAGE_SIZE) u64 root[PAGE_TABLE_ENTRIES] = {};
    u64 lower[PAGE_TABLE_ENTRIES] = {};
    u64 spare[PAGE_TABLE_ENTRIES] = {};
};

TEST(paging_switch, borrows_low_memory_and_ends_on_a_copy_of_the_lowest_table) {
    five_level_machine machine;
    put(machine.low_memory, 0x9c000, noise(0x4000));
    const bytes before = machine.low_memory;
    u64 entry_in_use = 0;
    machine.on_paging_switch = [&](const u8* trampoline, uptr table) {
        EXPECT_EQ(trampoline, &machine.low_memory[0x9e000]);
        entry_in_use = machine.low<u64[8]>(table)[7];
    };
    ensure_4level_paging(&machine.zero_page, machine.spare);
    EXPECT_EQ(entry_in_use, 0x7007);
    EXPECT_EQ(machine.spare[7], 0x7007);
    EXPECT_EQ(machine.cr3, address_of(machine.spare));
    EXPECT_EQ(machine.low_memory, before);
}

TEST(paging_switch, the_trampoline_goes_to_the_top_of_usable_conventional_memory) {
    constexpr auto usable = AddressRangeMemory, reserved = AddressRangeReserved;
    const struct {
        const char* name;
        u16 base_kib, ebda;
        std::vector<e820_record> map;
        u64 place;
        u32 loader = 0;
    } cases[] = {
        {"a usual PC", 639, 0x9fc0, {{0, 0x9fc00, usable}, {MiB, GiB, usable}}, 0x9d000},
        {"less base memory", 510, 0x9fc0, {}, 0x7d000},
        {"unbelievable base memory", 100, 0, {}, 0x9d000},
        {"a low EBDA", 640, 0x9e00, {{0, ~u64{0}, usable}}, 0x9c000},
        {"UEFI has no BIOS data", 512, 0x7000, {}, 0x9d000, signature("EL32")},
        {"the last that fits",
         640,
         0,
         {{0, 0x8000, usable}, {0x10000, 0x2800, usable}, {0x20800, 0x2000, usable}, {0x30000, 0x8000, reserved}},
         0x10000},
        {"one page at address 0", 640, 0, {{0, 0x1000, usable}}, 0x9d000},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        five_level_machine machine;
        put(machine.low_memory, 0x413, bytes_of(row.base_kib));
        put(machine.low_memory, 0x40e, bytes_of(row.ebda));
        machine.zero_page.efi_info.efi_loader_signature = row.loader;
        std::copy(row.map.begin(), row.map.end(), machine.zero_page.e820_table);
        machine.zero_page.e820_entries = 255;  // far more than the table holds
        ensure_4level_paging(&machine.zero_page, machine.spare);
        EXPECT_EQ(trampoline_32bit, row.place);
    }
}

}  // namespace
}  // namespace quern
