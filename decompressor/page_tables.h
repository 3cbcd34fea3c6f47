// Adding ranges to a tree of 4-level page tables. Where the pages for new tables come from is the caller's business.
#pragma once

#include "lib/types.h"
#include "lib/x86.h"

namespace quern {

constexpr u64 DEFAULT_TABLE_LINK_FLAGS = PTE_PRESENT | PTE_WRITABLE | PTE_ACCESSED | PTE_DIRTY;

struct mapping_info {
    void* (*table_page_alloc)(void* context);  // a zeroed page, or null
    void (*table_page_free)(void* page, void* context);
    void* table_page_context;
    u64 large_page_flags;
    u64 address_offset;  // from a physical address to the one that it is mapped at
    bool allow_1g_pages;
    u64 table_link_flags;  // 0 stands for the default
};

// The value is how many address bits one entry of that level covers.
enum class table_level : u32 { first = 12, second = 21, third = 30, top = 39 };

inline u64& entry_for(u64* table, table_level level, u64 address) {
    return table[(address >> static_cast<u32>(level)) % PAGE_TABLE_ENTRIES];
}

// The table that an entry, or CR3, points to. Flags lie above the address as well as below it.
inline u64* table_behind(u64 entry) { return at_address<u64>(entry & PTE_ADDRESS); }

// Maps [start, end), both multiples of 2 MiB, and changes no mapping that exists. Returns 0 or ERROR_NO_MEMORY; what
// was built before a failure stays.
[[nodiscard]] int kernel_ident_mapping_init(mapping_info& info, u64* top, u64 start, u64 end);

// Gives every table of the tree to table_page_free, each after those below it.
void free_ident_mapping(const mapping_info& info, u64* top);

}  // namespace quern
