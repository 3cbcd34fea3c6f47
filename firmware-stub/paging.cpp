#include "firmware-stub/paging.h"

#include "decompressor/paging_switch.h"
#include "decompressor/segments.h"
#include "firmware-stub/memory_protection.h"
#include "firmware-stub/pages.h"
#include "lib/machine.h"

namespace quern {
namespace {

constexpr u8 NOP = 0x90;
// The trampoline runs in 32-bit mode, and loads CR3 there.
constexpr u64 HIGHEST_32BIT_ADDRESS = UINT32_MAX;

struct trampoline_pages {
    u8 code[PAGE_SIZE];
    u8 top_level_table[PAGE_SIZE];
};

trampoline_pages* stub_trampoline_copy;

// Marked as accessed, so that the processor has nothing to write: the firmware maps this read-only.
constexpr struct switch_gdt {
    u64 null = 0;
    u64 code32 = DESCRIPTOR_CODE32 | DESCRIPTOR_ACCESSED;
    u64 code64 = DESCRIPTOR_CODE64 | DESCRIPTOR_ACCESSED;
} stub_switch_gdt;
static_assert(offsetof(switch_gdt, code32) == CODE32_SELECTOR && offsetof(switch_gdt, code64) == CODE64_SELECTOR);

bool has_5level_paging() {
    return cpuid(CPUID_VENDOR).eax >= CPUID_STRUCTURED_FEATURES &&
           (cpuid(CPUID_STRUCTURED_FEATURES).ecx & FEATURE_LA57);
}

}  // namespace

efi_status efi_setup_5level_paging() {
    if (!has_5level_paging()) return EFI_SUCCESS;
    owned_pages pages;
    if (auto status = allocate_pages_below(sizeof(trampoline_pages), pages, HIGHEST_32BIT_ADDRESS); failed(status)) {
        return status;
    }
    // The kernel may start on the table in there.
    stub_trampoline_copy = at_address<trampoline_pages>(pages.hand_to_kernel());

    u8* code = stub_trampoline_copy->code;
    const usize size = copy_paging_trampoline(code, low_half(address_of(code)));
    memset(code + size, NOP, PAGE_SIZE - size);
    ignore(make_range_executable(address_of(code), PAGE_SIZE));
    return EFI_SUCCESS;
}

void leave_5level_paging() {
    if (!is_5level_paging_on() || !stub_trampoline_copy) return;
    const void* root = lowest_4level_table();
    if (address_of(root) > HIGHEST_32BIT_ADDRESS) root = memcpy(stub_trampoline_copy->top_level_table, root, PAGE_SIZE);

    load_gdt({.limit = sizeof stub_switch_gdt - 1, .base = address_of(&stub_switch_gdt)});
    run_paging_switch(stub_trampoline_copy->code, address_of(root));
}

}  // namespace quern
