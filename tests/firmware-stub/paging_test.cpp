/*
 * Tests the preparation for leaving 5-level paging and the switch itself on a fake processor.
 * efi_setup_5level_paging allocates and fills the trampoline page in advance, and
 * leave_5level_paging later uses it to go over to a 4-level root. The page tables in the second
 * test are real memory, so the root and its entries can be compared after the switch.
 */
#include "firmware-stub/paging.h"

#include "firmware-stub/memory_protection.h"
#include "firmware-stub/pages.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

TEST(stub_paging, nothing_is_switched_without_both_the_feature_and_the_mode) {
    // With 6 as the highest leaf, the feature bit in leaf 7 must not be believed.
    const struct {
        u32 highest_leaf, features;
        uptr cr4;
    } cases[] = {{6, FEATURE_LA57, CR4_LA57}, {7, 0, CR4_LA57}, {7, FEATURE_LA57, 0}};
    for (const auto& [highest_leaf, features, cr4] : cases) {
        fake_firmware firmware;
        firmware.cpu.leaves[0].eax = highest_leaf;
        firmware.cpu.leaves[7].ecx = features;
        firmware.cr4 = cr4;
        EXPECT_EQ(efi_setup_5level_paging(), EFI_SUCCESS);
        // The third case has the feature but not the mode. The pages are still prepared, and the
        // later call then finds nothing to switch.
        EXPECT_EQ(firmware.holds_nothing(), cr4 != 0);
        leave_5level_paging();
        EXPECT_EQ(firmware.cr4, cr4);
        EXPECT_FALSE(firmware.gdt);
    }
}

TEST(stub_paging, the_switch_gets_a_root_below_4_gib_whatever_flags_lie_around_its_address) {
    for (const u64 root_limit : {u64{UINT32_MAX}, NO_ADDRESS_LIMIT}) {
        SCOPED_TRACE(root_limit);
        fake_firmware firmware;
        give_5level_paging(firmware);
        firmware.add_memory_attributes();
        // Has to come before the setup, which needs the protection services to make the trampoline
        // executable.
        find_protection_services();
        ASSERT_EQ(efi_setup_5level_paging(), EFI_SUCCESS);
        const u64 copy = firmware.allocations.begin()->first;
        EXPECT_THAT(firmware.calls_to("Clear"), ElementsAre("ClearMemoryAttributes " + hex(copy) + " 0x1000 0x4000"));
        EXPECT_THAT(bytes_at(copy + 0x80, PAGE_SIZE - 0x80), Each(0x90));

        owned_pages root;
        ASSERT_EQ(allocate_pages_below(PAGE_SIZE, root, root_limit), EFI_SUCCESS);
        const bytes entries = noise(PAGE_SIZE);
        std::copy(entries.begin(), entries.end(), at_address(root.address()));
        // CR3 and the table entries hold page addresses, hence the alignment.
        alignas(PAGE_SIZE) static u64 fifth_level[PAGE_TABLE_ENTRIES];
        // The bits around the address, here and in CR3, must be masked off before either is used
        // as a pointer.
        fifth_level[0] = root.address() | 0xfff0'0000'0000'0023;
        firmware.cr3 = address_of(fifth_level) | 0x6000'0000'0000'0018;
        firmware.cr4 = CR4_LA57;

        // Looks at the descriptor table at the moment of the switch. Its limit is the size less
        // one, hence the + 1 for the three descriptors.
        firmware.on_paging_switch = [&](const u8* trampoline, uptr) {
            EXPECT_EQ(address_of(trampoline), copy);
            const descriptor_table_pointer gdt = firmware.gdt.value();
            const u64 descriptors[] = {0, 0x00cf9b000000ffff, 0x00af9b000000ffff};
            EXPECT_THAT(bytes_at(gdt.base, gdt.limit + 1U), ElementsAreArray(bytes_of(descriptors)));
        };
        leave_5level_paging();
        EXPECT_EQ(firmware.cr4, 0);
        // A root below 4 GiB is used where it lies. Otherwise its entries are copied to the page
        // after the trampoline.
        ASSERT_EQ(firmware.cr3, root_limit == UINT32_MAX ? root.address() : copy + PAGE_SIZE);
        EXPECT_EQ(bytes_at(firmware.cr3, PAGE_SIZE), entries);
    }
}

}  // namespace
}  // namespace quern
