#include "decompressor/page_tables.h"

#include "lib/arithmetic.h"

namespace quern {
namespace {

constexpr u32 INDEX_BITS = 9;

// The processor ignores this bit; we set it in the top-level entries that we make.
constexpr u64 TOP_ENTRY_MARK = u64{1} << 58;
// A second-level entry with any of these is in use, even when it is not present.
constexpr u64 IN_USE = PTE_PRESENT | PTE_LARGE | PTE_GLOBAL;

table_level level_below(table_level level) { return table_level{static_cast<u32>(level) - INDEX_BITS}; }

// Where the entry for `address` or the range ends, whichever is first. It is safe in the address space's last slot.
u64 slot_end(table_level level, u64 address, u64 end) {
    const u64 last_of_slot = address | ((u64{1} << static_cast<u32>(level)) - 1);
    return min(last_of_slot, end - 1) + 1;
}

int fill_table(const mapping_info& info, u64* table, table_level level, u64 start, u64 end);

// A new table is linked only once it is filled.
int fill_below(const mapping_info& info, u64& entry, table_level level, u64 start, u64 end) {
    if (entry & PTE_PRESENT) return fill_table(info, table_behind(entry), level_below(level), start, end);

    auto* table = static_cast<u64*>(info.table_page_alloc(info.table_page_context));
    if (!table) return ERROR_NO_MEMORY;
    if (int status = fill_table(info, table, level_below(level), start, end); status != 0) return status;
    entry = address_of(table) | info.table_link_flags | (level == table_level::top ? TOP_ENTRY_MARK : 0);
    return 0;
}

int fill_entry(const mapping_info& info, u64& entry, table_level level, u64 start, u64 end) {
    const u64 leaf = (align_down(start, LARGE_PAGE_SIZE) - info.address_offset) | info.large_page_flags;
    if (level == table_level::second) {
        if (!(entry & IN_USE)) entry = leaf;
        return 0;
    }
    if (level == table_level::third) {
        if (entry & PTE_LARGE) return 0;
        if (info.allow_1g_pages && end - start == HUGE_PAGE_SIZE && !(entry & PTE_PRESENT)) {
            entry = leaf;
            return 0;
        }
    }
    return fill_below(info, entry, level, start, end);
}

int fill_table(const mapping_info& info, u64* table, table_level level, u64 start, u64 end) {
    while (start < end) {
        const u64 next = slot_end(level, start, end);
        if (int status = fill_entry(info, entry_for(table, level, start), level, start, next); status != 0) {
            return status;
        }
        start = next;
    }
    return 0;
}

void free_table(const mapping_info& info, u64* table, table_level level) {
    const u64 in_use = level == table_level::second ? IN_USE : PTE_PRESENT;
    for (usize i = 0; level != table_level::first && i < PAGE_TABLE_ENTRIES; ++i) {
        if ((table[i] & in_use) && !(table[i] & PTE_LARGE)) {
            free_table(info, table_behind(table[i]), level_below(level));
        }
    }
    info.table_page_free(table, info.table_page_context);
}

}  // namespace

int kernel_ident_mapping_init(mapping_info& info, u64* top, u64 start, u64 end) {
    if (info.table_link_flags == 0) info.table_link_flags = DEFAULT_TABLE_LINK_FLAGS;
    return fill_table(info, top, table_level::top, start + info.address_offset, end + info.address_offset);
}

void free_ident_mapping(const mapping_info& info, u64* top) { free_table(info, top, table_level::top); }

}  // namespace quern
