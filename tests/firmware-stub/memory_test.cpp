/*
 * Runs the stub's memory code against a fake_firmware and checks its results together with the
 * service calls it makes. The first three tests cover the memory map snapshot, page allocation
 * under a limit and the choice of a slot at random. The last three cover memory protection. There
 * find_protection_services has to run once the fake has its services, and again after they change,
 * because make_range_executable works with what that search found.
 */
#include "firmware-stub/memory_map.h"
#include "firmware-stub/memory_protection.h"
#include "firmware-stub/pages.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

constexpr u64 LOW = fake_firmware::LOW_MEMORY;

EFI_MEMORY_DESCRIPTOR free_range(u64 start, u64 size, u64 attributes = 0) {
    return fake_firmware::range(EfiConventionalMemory, start, size, attributes);
}

TEST(memory_map, may_grow_by_32_descriptors_while_it_is_taken) {
    for (const usize growth : {32U, 33U}) {
        fake_firmware firmware;
        // Grows the map between the call that learns its size and the call that fetches it. 34
        // descriptors still fit the buffer; 35 do not, and the snapshot then gives up instead of
        // measuring again.
        firmware.before("GetMemoryMap", 2, [&] { fragment_memory_map(firmware, 2 + growth); });
        owned_pool<memory_map_snapshot> map;
        EXPECT_EQ(get_memory_map_snapshot(map, true), growth == 32 ? EFI_SUCCESS : EFI_BUFFER_TOO_SMALL);
        EXPECT_EQ(firmware.table<memory_map_snapshot>(MEMORY_MAP_SNAPSHOT_GUID), map.get());
        // After success the map still owns its buffer; after failure nothing may stay allocated.
        EXPECT_EQ(firmware.holds_nothing(), growth == 33);
        if (growth == 32) {
            EXPECT_EQ(map->count(), 34);
            // ExitBootServices accepts only the key of the current map, so the key must come from
            // the fetch after the growth.
            EXPECT_EQ(map.hand_to_kernel()->memory_map_key, firmware.map_key);
        }
    }
}

// The maximum is the last usable address and is lowered to the end of a whole page. 0x7ffff000 +
// 1, rounded down to a page, less 1, gives 0x7fffefff. UINT64_MAX has to survive the wrap to 0 in
// that sum. The 0x1001 bytes take two pages.
TEST(pages, a_limit_ends_with_a_whole_page) {
    fake_firmware firmware;
    for (const u64 maximum : {u64{0x7ffff000}, u64{0x7fffffff}, UINT64_MAX}) {
        owned_pages pages;
        EXPECT_EQ(allocate_pages_below(0x1001, pages, maximum), EFI_SUCCESS);
    }
    EXPECT_THAT(firmware.calls_to("AllocatePages"),
                ElementsAre("AllocatePages 0x1 0x2 0x2 0x7fffefff", "AllocatePages 0x1 0x2 0x2 0x7fffffff",
                            "AllocatePages 0x1 0x2 0x2 0xffffffffffffffff"));
    EXPECT_TRUE(firmware.holds_nothing());
}

TEST(pages, the_slot_is_chosen_among_the_aligned_places_that_fit) {
    // A mirrored range that can hold the image pushes out the plain ones, but one that is too
    // small counts for nothing. Hot-pluggable memory is passed over even when it is mirrored.
    constexpr u64 MIRRORED = 0x10000, HOT_PLUGGABLE = 0x100000;
    const struct {
        const char* name;
        std::vector<EFI_MEMORY_DESCRIPTOR> map;
        u64 address;  // 0: none
        u32 random = 0;
        u64 maximum = UINT64_MAX;
    } cases[] = {
        {"an exact fit", {free_range(LOW, 2 * MiB)}, LOW},
        {"a page short", {free_range(LOW, 2 * MiB - PAGE_SIZE)}, 0},
        {"from below the minimum", {free_range(MiB, LOW + MiB)}, LOW},
        {"unaligned", {free_range(LOW + PAGE_SIZE, 18 * MiB)}, LOW + 16 * MiB},
        {"not free", {fake_firmware::range(EfiBootServicesData, LOW, GiB)}, 0},
        {"in the map's order", {free_range(LOW + 64 * MiB, 2 * MiB), free_range(LOW, 2 * MiB)}, LOW + 64 * MiB},
        {"hot-pluggable", {free_range(LOW, GiB, HOT_PLUGGABLE | MIRRORED)}, 0},
        {"mirrored", {free_range(LOW, 32 * MiB), free_range(LOW + 32 * MiB, 2 * MiB, MIRRORED)}, LOW + 32 * MiB},
        {"mirrored but small", {free_range(LOW + 32 * MiB, MiB, MIRRORED), free_range(LOW, 2 * MiB)}, LOW},
        {"halfway", {free_range(LOW, 18 * MiB), free_range(LOW + 64 * MiB, 18 * MiB)}, LOW + 64 * MiB, 0x80000000},
        {"the last", {free_range(LOW, GiB)}, LOW + 32 * MiB, UINT32_MAX, LOW + 50 * MiB - 2},
    };
    // The random number is scaled to the count of places: "halfway" has 4, and 4 * 0x80000000 >>
    // 32 = 2 picks the third. In "the last", the size is first rounded up to 2 MiB, so a place at
    // LOW + 48 MiB would end one byte past the maximum. Three places remain, and 3 * 0xffffffff >>
    // 32 = 2 picks LOW + 32 MiB.
    for (const auto& [name, map, address, random, maximum] : cases) {
        SCOPED_TRACE(name);
        fake_firmware firmware;
        firmware.memory_map = map;
        owned_pages pages;
        EXPECT_EQ(allocate_at_random_slot(2 * MiB - 1, 16 * MiB, pages, random, EfiLoaderCode, LOW, maximum),
                  address != 0 ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES);
        EXPECT_EQ(pages.address(), address);
        EXPECT_THAT(firmware.allocations, SizeIs(address != 0));
    }
}

TEST(memory_protection, the_protocol_comes_first_and_covers_whole_pages) {
    fake_firmware firmware;
    firmware.add_dxe_services({{0, GiB, 0, EFI_MEMORY_XP, EfiGcdMemoryTypeSystemMemory}});
    firmware.add_memory_attributes();
    find_protection_services();
    // 0x1000800 to 0x1001800 is widened to 0x2000 bytes at 0x1000000. Read-only is set before the
    // ban on execution is lifted, so the pages are at no time both writable and executable. The
    // DXE services are present but get no call.
    EXPECT_EQ(make_range_executable(0x1000800, 0x1000), EFI_SUCCESS);
    EXPECT_THAT(firmware.calls, ElementsAre("LocateProtocol", "SetMemoryAttributes 0x1000000 0x2000 0x20000",
                                            "ClearMemoryAttributes 0x1000000 0x2000 0x4000"));
}

TEST(memory_protection, the_dxe_services_open_only_protected_system_memory) {
    fake_firmware firmware;
    DXE_SERVICES& dxe = firmware.add_dxe_services({
        {0x0000, 0x3000, 0, 0x4000, EfiGcdMemoryTypeSystemMemory},
        {0x3000, 0x1000, 0, 0x4000, EfiGcdMemoryTypeReserved},
        {0x4000, 0x1000, 0, 0x0008, EfiGcdMemoryTypeSystemMemory},
        {0x5000, 0x9000, 0, 0x20000, EfiGcdMemoryTypeSystemMemory},
    });
    find_protection_services();
    // 0x1800 to 0x6800 is widened to 0x1000 to 0x7000. The reserved page at 0x3000 and the page at
    // 0x4000, whose attributes are just 0x0008, are left as they are.
    EXPECT_EQ(make_range_executable(0x1800, 0x5000), EFI_SUCCESS);
    EXPECT_THAT(firmware.calls_to("Set"), ElementsAre("SetMemorySpaceAttributes 0x1000 0x2000 0x8",
                                                      "SetMemorySpaceAttributes 0x5000 0x2000 0x8"));

    // A refusal leads to a warning, not an error, and ends the walk: one more call instead of two
    // makes three in all. Once the signature is broken, the new search drops the table, and the
    // last request succeeds without any call.
    firmware.fail("SetMemorySpaceAttributes", EFI_UNSUPPORTED);
    EXPECT_EQ(make_range_executable(0x1800, 0x5000), EFI_SUCCESS);
    dxe.Hdr.Signature ^= 1;
    find_protection_services();
    EXPECT_EQ(make_range_executable(0x1800, 0x5000), EFI_SUCCESS);
    EXPECT_THAT(firmware.calls_to("Set"), SizeIs(3));
    EXPECT_EQ(firmware.printed(), warning("Unable to unprotect memory range [00001000,00003000]: 8000000000000003") +
                                      warning("Ignoring DXE services table: invalid signature"));
}

// The code is the first 0x2000 bytes and the data the other 0x3000. If the firmware reports
// EFI_MEMORY_XP, the code has to be opened; if not, the data has to be closed. The failing call is
// counted across all services, and nothing may follow it.
TEST(memory_protection, an_image_is_remapped_by_what_it_lacks) {
    const struct {
        u64 attributes;
        usize failing_call;
        const char* last_call;
        const char* message;
    } cases[] = {
        {EFI_MEMORY_XP, 4, "ClearMemoryAttributes 0x10000 0x2000 0x4000", "Failed to remap code region executable"},
        {0, 4, "SetMemoryAttributes 0x12000 0x3000 0x4000", "Failed to remap data region non-executable"},
        {0, 3, "SetMemoryAttributes 0x10000 0x2000 0x20000", "Failed to remap code region read-only"},
        {0, 2, "GetMemoryAttributes 0x10000 0x5000",
         "Failed to retrieve memory attributes for image region: 0x8000000000000003"},
        {0, 1, "LocateProtocol", nullptr},
    };
    for (const auto& [attributes, failing_call, last_call, message] : cases) {
        fake_firmware firmware;
        firmware.add_memory_attributes().attributes = attributes;
        firmware.fail("", EFI_UNSUPPORTED, failing_call);
        remap_image_protections(0x10000, 0x5000, 0x2000);
        // The warning is itself a service call and would otherwise hide the one that failed.
        std::erase(firmware.calls, "OutputString");
        EXPECT_EQ(firmware.calls.back(), last_call);
        EXPECT_EQ(firmware.printed(), message ? warning(message) : "");
    }
}

}  // namespace
}  // namespace quern
