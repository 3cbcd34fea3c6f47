/*
 * These tests build the boot page tables, grow them by page faults, split large pages and drain
 * the pool they are taken from, then walk the result from CR3 to see what is mapped. The static
 * boot_page_tables pool is shared by the tests, so each prepares the contents it relies on. The
 * last test drives the generic mapping code with its own allocator instead.
 */
#include "decompressor/identity_map.h"

#include <gmock/gmock.h>

#include <cstring>
#include <set>

#include "decompressor/page_tables.h"
#include "image/build_constants.h"
#include "image/setup_data.h"
#include "tests/decompressor/page_walk.h"
#include "tests/support/fake_machine.h"

namespace quern {
namespace {

using testing::StartsWith;

void fault_at(fake_machine& machine, u64 address, u64 error_code = 0) {
    machine.cr2 = address;
    // The instruction pointer lies 0x123 behind _head, the offset that the report of an unexpected
    // fault must show.
    const fault_frame frame = {.rip = address_of(_head) + 0x123};
    map_on_page_fault(&frame, error_code);
}

TEST(identity_map, a_fresh_map_holds_what_the_kernel_is_promised_and_grows_with_each_fault) {
    fake_machine machine;
    // Garbage in the pool shows that tables are cleared when they are taken; a leftover 0xa5 entry
    // would count as present.
    std::memset(boot_page_tables, 0xa5, sizeof boot_page_tables);
    const setup_data_record second = {.len = 6 * MiB}, first = {.next = address_of(&second)};
    machine.zero_page.hdr.setup_data = address_of(&first);
    // Together with the high half set below, this is 0x1401fffff = 5 GiB + 2 MiB - 1, the last
    // byte of a large page, so the command line needs the following page too.
    machine.zero_page.hdr.cmd_line_ptr = 0x401fffff;
    machine.zero_page.ext_cmd_line_ptr = 1;
    build_boot_identity_maps(&machine.zero_page);

    EXPECT_EQ(machine.cr3, address_of(boot_page_tables));
    for (const u64 address :
         {address_of(_head), address_of(boot_page_tables) + BOOT_PGT_SIZE, address_of(&machine.zero_page), 5 * GiB,
          5 * GiB + 2 * MiB, address_of(&second) + 6 * MiB}) {
        EXPECT_TRUE(is_identity_mapped(machine.cr3, address)) << std::hex << address;
    }
    // 600 GiB lies beyond the 512 GiB of the first top-level entry, so the fault needs new tables
    // at each lower level. It maps one 2 MiB page and not the next.
    fault_at(machine, 600 * GiB + MiB, 0x12);
    EXPECT_TRUE(is_identity_mapped(machine.cr3, 600 * GiB));
    EXPECT_FALSE(is_identity_mapped(machine.cr3, 600 * GiB + 2 * MiB));
}

TEST(identity_map, the_32bit_entrys_map_is_extended_from_the_pages_behind_it) {
    fake_machine machine;
    auto* top = reinterpret_cast<u64*>(boot_page_tables);
    std::memset(top, 0, ENTRY_MAP_SIZE);
    top[511] = 0x1234;
    // CR3 holding the pool's address, whatever its low flag bits, is the sign to extend this map
    // and not start a new one. The mark in entry 511 would not survive a restart.
    machine.cr3 = address_of(top) | 0x18;
    build_boot_identity_maps(&machine.zero_page);
    EXPECT_EQ(top[511], 0x1234);
    // The first six pages hold the existing map, so the next table is taken at offset 0x6000.
    EXPECT_EQ(top[0], (address_of(top) + 0x6000) | 0x0400000000000063);
}

TEST(identity_map, a_pool_that_runs_out_warns_and_then_halts) {
    fake_machine machine;
    build_boot_identity_maps(&machine.zero_page);
    EXPECT_TRUE(
        machine.halts_with("Error: kernel_ident_mapping_init() failed\n", [] { map_identity_range(0, 40 * GiB); }));
    EXPECT_THAT(machine.console(), StartsWith("pgt_buf running low in decompressor/identity_map.cpp\n"
                                              "Need to raise BOOT_PGT_SIZE?\n"
                                              "pages->pgt_buf_offset: 0x000000000001c000\n"
                                              "pages->pgt_buf_size: 0x0000000000020000\n"
                                              "out of pgt_buf in decompressor/identity_map.cpp!?\n"
                                              "pages->pgt_buf_offset: 0x0000000000020000\n"));
    // Splitting the large page at 0 needs a table as well. Here the empty pool comes back as an
    // error code and does not halt.
    EXPECT_EQ(remap_page_4k_first(0), -12);
}

TEST(identity_map, a_fault_that_no_mapping_would_cure_stops_the_boot) {
    // The first address has an acceptable error code, but its large page ends where the address
    // space wraps to 0. The other codes mean a present page, user mode or a reserved bit. Reports
    // show the address rounded down to 2 MiB, so 0x345678 appears as 0x200000.
    const std::pair<u64, u64> cases[] = {{~u64{0}, 0}, {0x345678, 0x1}, {0x345678, 0x4}, {0x345678, 0x8}};
    for (const auto& fault : cases) {
        fake_machine machine;
        EXPECT_TRUE(machine.halts_with("Stopping.\n", [&] { fault_at(machine, fault.first, fault.second); }));
        EXPECT_THAT(machine.console(),
                    StartsWith("Unexpected page-fault:\nError Code: 000000000000000" + std::to_string(fault.second) +
                               "\nCR2: 0x" + (fault.second != 0 ? "0000000000200000" : "ffffffffffe00000") +
                               "\nRIP relative to _head: 0x0000000000000123\n"));
    }
}

TEST(identity_map, one_small_page_can_be_taken_out_of_a_large_one) {
    fake_machine machine;
    build_boot_identity_maps(&machine.zero_page);
    EXPECT_EQ(unmap_page_4k(GiB + 0x5000), 0);
    EXPECT_EQ(remap_page_4k_second(GiB + 0x6000), 0);
    // The entry keeps its address and loses just the present bit, 0x163 becoming 0x162. The last
    // of the 512 small pages, checked below, is still present.
    EXPECT_EQ(leaf_entry(machine.cr3, GiB + 0x5000), GiB + 0x5162);
    EXPECT_EQ(leaf_entry(machine.cr3, GiB + 0x1ff000), GiB + 0x1ff163);
}

TEST(page_tables, honour_offset_and_gigabyte_pages_change_nothing_and_can_be_freed) {
    std::set<void*> pages;
    mapping_info info = {
        .table_page_alloc =
            [](void* context) {
                void* page = std::memset(std::aligned_alloc(PAGE_SIZE, PAGE_SIZE), 0, PAGE_SIZE);
                static_cast<std::set<void*>*>(context)->insert(page);
                return page;
            },
        .table_page_free =
            [](void* page, void* context) {
                EXPECT_EQ(static_cast<std::set<void*>*>(context)->erase(page), 1);
                std::free(page);
            },
        .table_page_context = &pages,
        .large_page_flags = 0x83,
        .address_offset = 0xffffff8000000000 - GiB,
        .allow_1g_pages = true,
    };
    // The top table comes from the same allocator because free_ident_mapping releases it too, and
    // the set must end up empty.
    auto* top = static_cast<u64*>(info.table_page_alloc(&pages));
    const auto leaf = [&](u64 address) { return leaf_entry(address_of(top), address + info.address_offset); };

    ASSERT_EQ(kernel_ident_mapping_init(info, top, GiB - 2 * MiB, 2 * GiB + 2 * MiB), 0);
    // New flags reveal which entries the second call writes: those already present keep 0x83. From
    // 2 GiB on a table exists already, so the rest of that GiB is filled with 2 MiB pages.
    info.large_page_flags = 0x183;
    ASSERT_EQ(kernel_ident_mapping_init(info, top, GiB, 3 * GiB), 0);
    EXPECT_EQ(leaf(GiB - 4 * MiB), 0);
    EXPECT_EQ(leaf(GiB - 2 * MiB), GiB - 2 * MiB + 0x83);
    EXPECT_EQ(leaf(GiB + 100 * MiB), GiB + 0x83);
    EXPECT_EQ(leaf(2 * GiB), 2 * GiB + 0x83);
    EXPECT_EQ(leaf(2 * GiB + 2 * MiB), 2 * GiB + 2 * MiB + 0x183);
    EXPECT_EQ(info.table_link_flags, 0x63);

    free_ident_mapping(info, top);
    EXPECT_TRUE(pages.empty());
}

}  // namespace
}  // namespace quern
