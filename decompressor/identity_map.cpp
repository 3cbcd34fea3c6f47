#include "decompressor/identity_map.h"

#include "decompressor/command_line.h"
#include "decompressor/console.h"
#include "decompressor/page_tables.h"
#include "image/build_constants.h"
#include "image/setup_data.h"
#include "lib/machine.h"
#include "lib/memory.h"

namespace quern {
namespace {

constexpr u64 LARGE_PAGE_FLAGS = DEFAULT_TABLE_LINK_FLAGS | PTE_LARGE | PTE_GLOBAL;
constexpr u64 POOL_LOW_MARK = BOOT_PGT_SIZE - 4 * PAGE_SIZE;

// Bits of a page fault's error code that no missing mapping explains.
constexpr u64 FAULT_PROTECTION = 0x1;
constexpr u64 FAULT_USER_MODE = 0x4;
constexpr u64 FAULT_RESERVED_BIT = 0x8;

struct table_pool {
    u8* pgt_buf;
    u64 pgt_buf_size;
    u64 pgt_buf_offset;
};

table_pool pgt_pool;
mapping_info identity_map_info;
u64* top_level_table;

void report_pool(const char* headline, const table_pool& pages) {
    console_write(headline);
    console_write_fact("pages->pgt_buf_offset: 0x", pages.pgt_buf_offset);
    console_write_fact("pages->pgt_buf_size: 0x", pages.pgt_buf_size);
}

void* take_pool_table_page(void* pool) {
    auto& pages = *static_cast<table_pool*>(pool);
    if (pages.pgt_buf_offset >= pages.pgt_buf_size) {
        report_pool("out of pgt_buf in decompressor/identity_map.cpp!?\n", pages);
        return nullptr;
    }
    if (pages.pgt_buf_offset == POOL_LOW_MARK) {
        report_pool("pgt_buf running low in decompressor/identity_map.cpp\nNeed to raise BOOT_PGT_SIZE?\n", pages);
    }
    u8* page = pages.pgt_buf + pages.pgt_buf_offset;
    pages.pgt_buf_offset += PAGE_SIZE;
    return page;
}

// The 32-bit entry's map is ours to extend. A 64-bit loader's is not: it may lie anywhere, even in the output buffer.
void choose_top_level_table() {
    top_level_table = table_behind(read_cr3());
    const bool is_ours = address_of(top_level_table) == address_of(boot_page_tables);
    const u64 taken = is_ours ? ENTRY_MAP_SIZE : 0;
    pgt_pool = {.pgt_buf = boot_page_tables + taken, .pgt_buf_size = BOOT_PGT_SIZE - taken};
    memset(pgt_pool.pgt_buf, 0, pgt_pool.pgt_buf_size);
    if (!is_ours) top_level_table = static_cast<u64*>(take_pool_table_page(&pgt_pool));
}

void load_top_level_table() { write_cr3(address_of(top_level_table)); }

int map_blocks(u64 start, u64 end) {
    return kernel_ident_mapping_init(identity_map_info, top_level_table, align_down(start, LARGE_PAGE_SIZE),
                                     align_up(end, LARGE_PAGE_SIZE));
}

void map_object(u64 address, u64 size) { map_identity_range(address, address + size); }

int split_large_page(u64& entry) {
    auto* table = static_cast<u64*>(take_pool_table_page(&pgt_pool));
    if (!table) return ERROR_NO_MEMORY;
    const u64 flags = identity_map_info.large_page_flags & ~u64{PTE_LARGE};
    for (u64 i = 0; i < PAGE_TABLE_ENTRIES; ++i) table[i] = ((entry & PTE_ADDRESS) + i * PAGE_SIZE) | flags;
    entry = address_of(table) | identity_map_info.table_link_flags;
    load_top_level_table();
    return 0;
}

[[noreturn]] void stop_at_fault(const fault_frame& frame, u64 error_code, u64 block) {
    console_write("Unexpected page-fault:\n");
    console_write_fact("Error Code: ", error_code);
    console_write_fact("CR2: 0x", block);
    console_write_fact("RIP relative to _head: 0x", frame.rip - address_of(_head));
    fatal_error("Stopping.\n");
}

}  // namespace

void map_identity_range(u64 start, u64 end) {
    if (map_blocks(start, end) != 0) fatal_error("Error: kernel_ident_mapping_init() failed\n");
}

void build_boot_identity_maps(boot_params* zero_page) {
    identity_map_info.table_page_alloc = take_pool_table_page;
    identity_map_info.table_page_context = &pgt_pool;
    identity_map_info.large_page_flags = LARGE_PAGE_FLAGS;
    identity_map_info.table_link_flags = DEFAULT_TABLE_LINK_FLAGS;
    choose_top_level_table();

    map_identity_range(address_of(_head), address_of(boot_page_tables) + sizeof boot_page_tables);
    zero_page_pointer = zero_page;
    map_object(address_of(zero_page), sizeof *zero_page);
    map_object(command_line_address(), COMMAND_LINE_SIZE);

    // A loader need not have mapped its setup_data, and a fault is only cured in our own tables. So they go into force
    // before the walk.
    load_top_level_table();
    for (const auto* record = first_setup_data(*zero_page); record; record = record->successor()) {
        map_object(address_of(record), sizeof *record + record->len);
    }
}

void map_on_page_fault(const fault_frame* frame, u64 error_code) {
    const u64 block = align_down(read_cr2(), LARGE_PAGE_SIZE);
    const bool wraps = block + LARGE_PAGE_SIZE == 0;
    if (error_code & (FAULT_PROTECTION | FAULT_USER_MODE | FAULT_RESERVED_BIT) || wraps) {
        stop_at_fault(*frame, error_code, block);
    }
    map_object(block, LARGE_PAGE_SIZE);
}

int split_and_clear_pte_bits(u64 address, u64 mask) {
    if (int status = map_blocks(address, address + 1); status != 0) return status;
    u64* third = table_behind(entry_for(top_level_table, table_level::top, address));
    u64* second = table_behind(entry_for(third, table_level::third, address));
    u64& block = entry_for(second, table_level::second, address);
    if (block & PTE_LARGE) {
        if (int status = split_large_page(block); status != 0) return status;
    }
    entry_for(table_behind(block), table_level::first, address) &= ~mask;
    load_top_level_table();
    return 0;
}

int remap_page_4k_first(u64 address) { return split_and_clear_pte_bits(address, 0); }
int remap_page_4k_second(u64 address) { return split_and_clear_pte_bits(address, 0); }
int unmap_page_4k(u64 address) { return split_and_clear_pte_bits(address, PTE_PRESENT); }

}  // namespace quern
