// The setup's three questions about memory.
#include "tests/setup/scripted_pc.h"

namespace quern {
namespace {

TEST(setup_memory_map, e820_is_followed_as_far_as_it_can_be_trusted_and_stored) {
    // A failing call ends the map but is still a call, hence 6 for 5 records. The table holds 128,
    // and the setup stops asking once it is full. A lost signature discards the records already
    // stored, so 4 good ones count as 0.
    const struct {
        const char* name;
        u32 records;
        bool ends_with_failure;
        u32 signed_records;
        usize calls;
        u8 counted;
    } cases[] = {
        {"no such service", 0, false, 0, 1, 0},
        {"ended by a continuation of 0", 5, false, 5, 5, 5},
        {"ended by a failure", 5, true, 5, 6, 5},
        {"more than the table holds", 200, false, 200, 128, 128},
        {"the signature lost halfway", 9, false, 4, 5, 0},
    };
    for (const auto& [name, records, ends_with_failure, signed_records, calls, counted] : cases) {
        SCOPED_TRACE(name);
        scripted_pc pc;
        pc.bios.memory_map.clear();
        for (u32 i = 0; i < records; ++i) {
            // Every record differs in base, length and type, so one that is stored twice or in the
            // wrong place is noticed.
            pc.bios.memory_map.push_back({i * GiB, 4 * GiB + i, address_range_type{i + 1}});
        }
        pc.bios.map_ends_with_failure = ends_with_failure;
        pc.bios.signed_map_records = signed_records;
        ASSERT_TRUE(pc.boots());

        const boot_params page = pc.zero_page();
        EXPECT_EQ(pc.events_like("int 15 eax=e820").size(), calls);
        ASSERT_EQ(page.e820_entries, counted);
        for (usize i = 0; i < counted; ++i) {
            EXPECT_TRUE(std::ranges::equal(bytes_of(page.e820_table[i]), bytes_of(pc.bios.memory_map[i]))) << i;
        }
        // These bytes lie behind the table and would take the first record too many.
        EXPECT_THAT(page.unused_cd0, testing::Each(0));
        // The other two questions are asked whatever became of e820.
        EXPECT_EQ(u32{page.alt_mem_k}, 63 * 1024);
        EXPECT_EQ(u16{page.screen_info.ext_mem_k}, pc.bios.EXTENDED_KIB);
    }
}

TEST(setup_memory_map, e801_counts_the_unbroken_memory_above_1_mib) {
    using answer = scripted_bios::e801_answer;
    // The first number of a pair is the KiB from 1 to 16 MiB, the second the 64 KiB blocks above:
    // 0x3c00 + 0x100 * 64 = 0x7c00. The second pair is used if either of its numbers is not zero.
    // Less than 0x3c00, which is 15 MiB, leaves a hole, so the blocks above do not count; more is
    // impossible and gives 0.
    const std::pair<std::optional<answer>, u32> cases[] = {
        {std::nullopt, 0},
        {answer{0x3c00, 0x100, 0, 0}, 0x7c00},
        {answer{1, 2, 0x3c00, 0xffff}, 0x3c00 + 0xffff * 64},
        {answer{0x3c00, 0x100, 0x400, 0}, 0x400},
        {answer{0x3c00, 0x100, 0, 1}, 0},
        {answer{0x3bff, 0x100, 0, 0}, 0x3bff},
        {answer{0x3c01, 0x100, 0, 0}, 0},
    };
    for (int row = 0; const auto& [e801, kib] : cases) {
        SCOPED_TRACE(row++);
        scripted_pc pc;
        pc.bios.e801 = e801;
        ASSERT_TRUE(pc.boots());
        EXPECT_EQ(u32{pc.zero_page().alt_mem_k}, kib);
    }
}

}  // namespace
}  // namespace quern
