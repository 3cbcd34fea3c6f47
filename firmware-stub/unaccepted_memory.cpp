#include "firmware-stub/unaccepted_memory.h"

#include "decompressor/memory_acceptance.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/owned.h"
#include "lib/bitmap.h"

namespace quern {
namespace {

constexpr u32 UNIT_BYTES = LARGE_PAGE_SIZE;
constexpr u64 UNITS_PER_BITMAP_BYTE = 8;

efi_status adopt_table(unaccepted_memory_table& table) {
    if (!table.is_known_format()) {
        return reported(EFI_UNSUPPORTED, STUB_ERROR "Unknown version of unaccepted memory table\n");
    }
    unaccepted_table_pointer = &table;
    return EFI_SUCCESS;
}

efi_status install_table_spanning(u64 start, u64 end) {
    const u64 first_address = align_down(start, UNIT_BYTES);
    const u64 bitmap_bytes = divide_rounding_up(end - first_address, UNITS_PER_BITMAP_BYTE * UNIT_BYTES);
    // The bitmap is read and written in whole words.
    const u64 bitmap_room = align_up(bitmap_bytes, sizeof(u64));

    owned_pool<unaccepted_memory_table> table;
    if (auto status = allocate_pool(EfiACPIReclaimMemory, sizeof *table + bitmap_room, table); failed(status)) {
        return reported(status, STUB_ERROR "Failed to allocate unaccepted memory config table\n");
    }
    *table = {.table_version = unaccepted_memory_table::VERSION,
              .unit_bytes = UNIT_BYTES,
              .first_address = first_address,
              .bitmap_bytes = bitmap_bytes};
    memset(table->bitmap(), 0, bitmap_room);

    if (auto status = install_config_table(UNACCEPTED_MEMORY_TABLE_GUID, table.get()); failed(status)) {
        return reported(status, STUB_ERROR "Failed to install unaccepted memory config table!\n");
    }
    unaccepted_table_pointer = table.hand_to_kernel();
    return EFI_SUCCESS;
}

// What is left of a range while its ends are being accepted.
struct unaccepted_range {
    u64 start, end;

    void accept_below(u64 boundary) {
        boundary = min(boundary, end);
        if (start >= boundary) return;
        accept_memory_range(start, boundary);
        start = boundary;
    }

    void accept_from(u64 boundary) {
        boundary = max(boundary, start);
        if (boundary >= end) return;
        accept_memory_range(boundary, end);
        end = boundary;
    }
};

}  // namespace

void announce_memory_acceptance() {
    auto* protocol = find_protocol<memory_acceptance_protocol>();
    if (protocol && failed(protocol->announce_support(protocol))) {
        stub_print(STUB_ERROR "Memory acceptance protocol failed\n");
    }
}

efi_status create_unaccepted_table(u32 descriptor_count, const memory_map_snapshot& map) {
    if (void* existing = find_config_table(UNACCEPTED_MEMORY_TABLE_GUID)) {
        return adopt_table(*static_cast<unaccepted_memory_table*>(existing));
    }
    u64 start = UINT64_MAX;
    u64 end = 0;
    for (u32 i = 0; i < descriptor_count; ++i) {
        const EFI_MEMORY_DESCRIPTOR& range = map.descriptor(i);
        if (range.Type != EfiUnacceptedMemoryType) continue;
        start = min(start, range.PhysicalStart);
        end = max(end, range.end());
    }
    return start < end ? install_table_spanning(start, end) : EFI_SUCCESS;
}

void record_unaccepted_range(u64 start, u64 end) {
    unaccepted_memory_table* table = unaccepted_table_pointer;
    // Only a range of two units is sure to hold a whole one.
    if (!table || end - start < 2 * u64{table->unit_bytes}) return accept_memory_range(start, end);
    const u64 unit = table->unit_bytes;
    const u64 base = table->first_address;

    unaccepted_range rest = {start, end};
    rest.accept_below(align_up(start, unit));
    rest.accept_from(align_down(end, unit));
    rest.accept_below(base);
    rest.accept_from(base + table->covered_bytes());
    if (rest.start == rest.end) return;
    set_bit_run(table->bitmap(), low_half((rest.start - base) / unit), low_half((rest.end - rest.start) / unit));
}

}  // namespace quern
