#include "decompressor/paging_switch.h"

#include "decompressor/page_tables.h"
#include "lib/machine.h"
#include "lib/memory.h"
#include "lib/pc.h"

namespace quern {

// The code ends where the offset of its one relocation begins.
extern "C" const u8 paging_switch_trampoline[];
extern "C" const u16 trampoline_jump_offset;

namespace {

// We believe the BIOS about the end of conventional memory only between these.
constexpr u32 LOWEST_LIMIT = 0x20000;
constexpr u32 HIGHEST_LIMIT = 0x9f000;

struct trampoline_area {
    u8 top_level_table[PAGE_SIZE];
    u8 code[PAGE_SIZE];
};

trampoline_area trampoline_backup;

u64 low_memory_limit(const boot_params& zero_page) {
    // Under UEFI there is no BIOS data area.
    const u32 loader = zero_page.efi_info.efi_loader_signature;
    if (loader == EFI32_LOADER_SIGNATURE || loader == EFI64_LOADER_SIGNATURE) return HIGHEST_LIMIT;

    u64 limit = load<u16>(fixed_memory(BDA_BASE_MEMORY_KIB)) * KiB;
    if (limit < LOWEST_LIMIT || limit > HIGHEST_LIMIT) limit = HIGHEST_LIMIT;
    const u32 ebda = load<u16>(fixed_memory(BDA_EBDA_SEGMENT)) * PARAGRAPH_SIZE;
    if (ebda > LOWEST_LIMIT && ebda < limit) limit = ebda;
    return align_down(limit, PAGE_SIZE);
}

u64 choose_trampoline_place(const boot_params& zero_page) {
    const u64 limit = low_memory_limit(zero_page);
    for (u32 i = zero_page.e820_count(); i-- > 0;) {
        const e820_record range = zero_page.e820_table[i];
        if (range.range_type != AddressRangeMemory || range.range_base >= limit) continue;
        const u64 top = align_down(range.range_base + min(range.range_length, limit - range.range_base), PAGE_SIZE);
        if (top >= range.range_base + sizeof(trampoline_area)) return top - sizeof(trampoline_area);
    }
    return limit - sizeof(trampoline_area);
}

// The low memory is only borrowed.
void switch_through(u64 place, u64* spare_page) {
    auto& area = *at_fixed_address<trampoline_area>(place);
    memcpy(&trampoline_backup, &area, sizeof area);
    memset(&area, 0, sizeof area);

    copy_paging_trampoline(area.code, low_half(place + offsetof(trampoline_area, code)));
    memcpy(area.top_level_table, lowest_4level_table(), PAGE_SIZE);
    run_paging_switch(area.code, place + offsetof(trampoline_area, top_level_table));

    memcpy(spare_page, area.top_level_table, PAGE_SIZE);
    write_cr3(address_of(spare_page));
    memcpy(&area, &trampoline_backup, sizeof area);
}

}  // namespace

// In the file, so that the move carries it along and the clearing of the variables spares it.
[[gnu::section(".data.trampoline_32bit")]] u64 trampoline_32bit;

bool is_5level_paging_on() { return read_cr4() & CR4_LA57; }

u64* lowest_4level_table() { return table_behind(table_behind(read_cr3())[0]); }

usize copy_paging_trampoline(u8* place, u32 address) {
    const usize size = address_of(&trampoline_jump_offset) - address_of(paging_switch_trampoline);
    memcpy(place, paging_switch_trampoline, size);
    u8* jump_target = place + trampoline_jump_offset;
    store(jump_target, load<u32>(jump_target) + address);
    return size;
}

void ensure_4level_paging(boot_params* zero_page, u64* spare_page) {
    clear_stale_zero_page_fields(*zero_page);
    zero_page_pointer = zero_page;
    if (!is_5level_paging_on()) return;

    trampoline_32bit = choose_trampoline_place(*zero_page);
    switch_through(trampoline_32bit, spare_page);
}

}  // namespace quern
