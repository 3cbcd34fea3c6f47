#include "decompressor/memory_acceptance.h"

#include "decompressor/firmware_tables.h"
#include "decompressor/tdx.h"
#include "lib/bitmap.h"
#include "lib/diagnostics.h"
#include "lib/format.h"

namespace quern {
namespace {

bool tdx_signature_checked;
bool tdx_signature_found;

// CPUID leaves a virtual machine, so we ask once.
bool is_tdx_guest() {
    if (!tdx_signature_checked) {
        tdx_signature_found = has_tdx_signature();
        tdx_signature_checked = true;
    }
    return tdx_signature_found;
}

}  // namespace

unaccepted_memory_table* unaccepted_table_pointer;

bool find_unaccepted_memory_table() {
    const boot_params& zero_page = *zero_page_pointer;
    if (efi_environment_type(zero_page) == efi_environment::none) return false;

    u64 tables;
    u32 count;
    if (efi_config_table_location(zero_page, &tables, &count) != 0) {
        warn_message("EFI config table not found.");
        return false;
    }
    const u64 address = efi_find_config_table_entry(zero_page, tables, count, UNACCEPTED_MEMORY_TABLE_GUID);
    if (address == 0) return false;

    auto* table = at_address<unaccepted_memory_table>(address);
    if (!table->is_known_format()) fatal_error("Unknown version of unaccepted memory table\n");
    unaccepted_table_pointer = table;
    return true;
}

void accept_recorded_range(u64 start, u64 size) {
    if (!unaccepted_table_pointer) return;
    unaccepted_memory_table& table = *unaccepted_table_pointer;
    const u64 base = table.first_address;
    const u64 unit = table.unit_bytes;
    const u64 end = start + size;
    if (end < base) return;

    const u64 last = divide_rounding_up(min(end - base, table.covered_bytes()), unit);
    u64 first = (max(start, base) - base) / unit;
    while ((first = bitmap_find_next_set(table.bitmap(), last, first)) < last) {
        const u64 run_end = bitmap_find_next_clear(table.bitmap(), last, first + 1);
        accept_memory_range(base + first * unit, base + run_end * unit);
        clear_bit_run(table.bitmap(), low_half(first), low_half(run_end - first));
        first = run_end + 1;
    }
}

void accept_memory_range(u64 start, u64 end) {
    if (!is_tdx_guest()) fatal_error("Cannot accept memory: unknown platform\n");
    if (!tdx_accept_range(start, end)) fatal_error_fmt("TDX: Failed to accept memory\n");
}

}  // namespace quern
