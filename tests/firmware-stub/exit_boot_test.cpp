#include "firmware-stub/exit_boot.h"

#include "decompressor/memory_acceptance.h"
#include "firmware-stub/unaccepted_memory.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

using span = std::pair<u64, u64>;

efi_status leave(fake_firmware& firmware) { return exit_boot(firmware.image_handle, firmware.zero_page); }

std::vector<std::array<u64, 3>> e820_records(const boot_params& zero_page) {
    std::vector<e820_record> records(zero_page.e820_table, zero_page.e820_table + zero_page.e820_entries);
    for (const auto* data = first_setup_data(zero_page); data; data = data->successor()) {
        const auto* more = reinterpret_cast<const e820_record*>(data + 1);
        if (data->type == 1) records.insert(records.end(), more, more + data->len / 20);
    }
    std::vector<std::array<u64, 3>> plain;
    plain.reserve(records.size());
    for (const e820_record& record : records) {
        plain.push_back({record.range_base, record.range_length, record.range_type});
    }
    return plain;
}

TEST(exit_boot, each_memory_type_has_its_range_type_and_neighbours_merge) {
    fake_firmware firmware;
    firmware.memory_map.clear();
    for (u32 type = 0; type <= 15; ++type) {
        firmware.memory_map.push_back(firmware.range(EFI_MEMORY_TYPE{type}, type * GiB, GiB));
    }
    firmware.memory_map.push_back(firmware.range(EFI_MEMORY_TYPE{16}, 40 * GiB, GiB));
    firmware.memory_map.push_back(firmware.range(EfiConventionalMemory, 16 * GiB, GiB));
    firmware.memory_map.push_back(firmware.range(EfiConventionalMemory, 18 * GiB, GiB));
    ASSERT_EQ(leave(firmware), EFI_SUCCESS);

    std::vector<std::array<u64, 3>> expected = {{0, 1, 2},  {1, 4, 1},  {5, 2, 2},  {7, 1, 1},  {8, 1, 5}, {9, 1, 3},
                                                {10, 1, 4}, {11, 3, 2}, {14, 1, 7}, {15, 2, 1}, {18, 1, 1}};
    for (auto& record : expected) record = {record[0] * GiB, record[1] * GiB, record[2]};
    EXPECT_EQ(e820_records(firmware.zero_page), expected);
    EXPECT_EQ(firmware.zero_page.alt_mem_k, 0x8000);
}

TEST(exit_boot, what_the_zero_page_cannot_hold_goes_into_a_last_record) {
    const struct {
        usize first_count, final_count;
        u64 buffer_size;
    } cases[] = {{96, 128, 0}, {97, 97, 36}, {97, 129, 36}, {200, 232, 2096}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.final_count);
        fake_firmware firmware;
        setup_data_record earlier = {};
        firmware.zero_page.hdr.setup_data = address_of(&earlier);
        fragment_memory_map(firmware, each.first_count);
        firmware.before("GetMemoryMap", 3, [&] { fragment_memory_map(firmware, each.final_count); });
        ASSERT_EQ(leave(firmware), EFI_SUCCESS);

        const auto records = e820_records(firmware.zero_page);
        ASSERT_THAT(records, SizeIs(each.final_count));
        EXPECT_THAT(records.back(), ElementsAre((each.final_count - 1) * MiB, PAGE_SIZE, 2));
        EXPECT_EQ(firmware.zero_page.e820_entries, min<usize>(each.final_count, 128));
        EXPECT_EQ(earlier.next != 0, each.final_count > 128);
        const auto loader_data = firmware.calls_to("AllocatePool 0x2");
        EXPECT_EQ(loader_data.size() == 2 ? loader_data[1] : "",
                  each.buffer_size != 0 ? "AllocatePool 0x2 " + hex(each.buffer_size) : "");
    }
}

TEST(exit_boot, a_map_that_outgrows_all_room_halts_in_silence) {
    for (const usize first_count : {96U, 97U}) {
        fake_firmware firmware;
        fragment_memory_map(firmware, first_count);
        firmware.before("GetMemoryMap", 3, [&] { fragment_memory_map(firmware, first_count + 33); });
        EXPECT_THROW(ignore(leave(firmware)), machine_halted);
        EXPECT_THAT(firmware.calls.back(), StartsWith("ExitBootServices"));
    }
}

TEST(exit_boot, a_stale_key_is_worth_one_more_try_with_a_fresh_map) {
    for (const usize stale_keys : {1U, 2U}) {
        fake_firmware firmware;
        for (usize attempt = 1; attempt <= stale_keys; ++attempt) {
            firmware.before("ExitBootServices", attempt, [&] {
                fragment_memory_map(firmware, 5);
                ++firmware.map_key;
            });
        }
        EXPECT_EQ(leave(firmware), stale_keys == 1 ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
        EXPECT_THAT(std::vector(firmware.calls.end() - 3, firmware.calls.end()),
                    ElementsAre(StartsWith("ExitBootServices"), "GetMemoryMap", StartsWith("ExitBootServices")));

        const u64 system = address_of(&firmware.system);
        const u64 map = address_of(firmware.table<u8>(MEMORY_MAP_SNAPSHOT_GUID)) + 40;
        const u32 info[] = {signature("EL64"), low_half(system), 48, 1, low_half(map), 5 * 48,
                            high_half(system), high_half(map)};
        EXPECT_THAT(bytes_of(firmware.zero_page.efi_info), ElementsAreArray(bytes_of(info)));
        EXPECT_EQ(firmware.zero_page.e820_entries, stale_keys == 1 ? 5 : 0);
    }
}

// A TDX guest that notes what is accepted, joining each page to the one before.
struct guest_machine : fake_firmware {
    guest_machine() {
        use_tdx_module([this](u64, tdx_call_args& call) {
            const u64 start = align_down(call.rcx, PAGE_SIZE);
            if (accepted.empty() || accepted.back().second != start) accepted.emplace_back(start, start);
            accepted.back().second += u64{PAGE_SIZE} << 9 * (call.rcx % PAGE_SIZE);
            return 0;
        });
    }

    std::vector<span> accepted;
};

TEST(unaccepted_memory, the_table_spans_all_of_it_and_marks_the_whole_units) {
    guest_machine firmware;
    firmware.memory_map.push_back(firmware.range(EfiUnacceptedMemoryType, 4 * GiB + 96 * MiB, 4 * MiB));
    firmware.memory_map.push_back(firmware.range(EfiUnacceptedMemoryType, 2 * GiB + MiB, 8 * MiB));
    ASSERT_EQ(leave(firmware), EFI_SUCCESS);

    bytes bitmap(136);
    bitmap[0] = 0b1110;
    bitmap[134] = 0b11;
    const u64 table = address_of(firmware.table<u8>(UNACCEPTED_MEMORY_TABLE_GUID));
    EXPECT_EQ(bytes_at(table, firmware.allocations.at(table).size),
              joined({bytes_of(unaccepted_memory_table{1, 0x200000, 2 * GiB, 135}), bitmap}));
    EXPECT_THAT(firmware.accepted,
                ElementsAre(span(2 * GiB + MiB, 2 * GiB + 2 * MiB), span(2 * GiB + 8 * MiB, 2 * GiB + 9 * MiB)));
}

TEST(unaccepted_memory, what_the_firmwares_table_cannot_record_is_accepted_at_once) {
    // In MiB. The table covers 16 to 32.
    const struct {
        span range;
        std::vector<span> accepted;
        u64 bits;
    } cases[] = {
        {{16, 19}, {{16, 19}}, 0},
        {{16, 20}, {}, 0b11},
        {{4, 16}, {{4, 16}}, 0},
        {{4, 20}, {{4, 16}}, 0b11},
        {{34, 40}, {{34, 40}}, 0},
        {{30, 40}, {{32, 40}}, 0x80},
        {{1, 41}, {{1, 2}, {40, 41}, {2, 16}, {32, 40}}, 0xff},
    };
    for (auto [range, accepted, bits] : cases) {
        SCOPED_TRACE(testing::PrintToString(range));
        guest_machine firmware;
        struct {
            unaccepted_memory_table head = {1, 2 * MiB, 16 * MiB, 1};
            u64 bitmap = 0;
        } table;
        firmware.set_table(UNACCEPTED_MEMORY_TABLE_GUID, &table);
        ASSERT_EQ(create_unaccepted_table(0, {}), EFI_SUCCESS);
        record_unaccepted_range(range.first * MiB, range.second * MiB);

        for (span& each : accepted) each = {each.first * MiB, each.second * MiB};
        EXPECT_EQ(firmware.accepted, accepted);
        EXPECT_EQ(table.bitmap, bits);
        EXPECT_THAT(firmware.calls, IsEmpty());
    }
}

TEST(unaccepted_memory, without_a_table_all_of_it_is_accepted) {
    guest_machine firmware;
    firmware.before("GetMemoryMap", 3,
                    [&] { firmware.memory_map.push_back(firmware.range(EfiUnacceptedMemoryType, 4 * GiB, GiB)); });
    ASSERT_EQ(leave(firmware), EFI_SUCCESS);
    EXPECT_EQ(firmware.table<u8>(UNACCEPTED_MEMORY_TABLE_GUID), nullptr);
    EXPECT_THAT(firmware.accepted, ElementsAre(span(4 * GiB, 5 * GiB)));
}

TEST(unaccepted_memory, a_table_that_we_cannot_read_stops_the_boot) {
    for (unaccepted_memory_table table : {unaccepted_memory_table{2, 2 * MiB}, {1, 0}, {1, 2 * MiB, 17 * MiB}}) {
        fake_firmware firmware;
        firmware.set_table(UNACCEPTED_MEMORY_TABLE_GUID, &table);
        EXPECT_EQ(leave(firmware), EFI_UNSUPPORTED);
        EXPECT_EQ(firmware.printed(), error("Unknown version of unaccepted memory table"));
    }
}

}  // namespace
}  // namespace quern
