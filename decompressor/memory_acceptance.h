// Memory that the firmware of a confidential guest has left unaccepted, and the table that keeps track of it.
#pragma once

#include "lib/arithmetic.h"
#include "lib/guid.h"

namespace quern {

inline constexpr efi_guid UNACCEPTED_MEMORY_TABLE_GUID = "d5d1de3c-105c-44f9-9ea9-bcef98120031"_guid;

// A configuration table that the kernel reads too. The bitmap follows it; a set bit is a unit not yet accepted.
struct unaccepted_memory_table {
    static constexpr u32 VERSION = 1;

    u32 table_version;
    u32 unit_bytes;
    u64 first_address;
    u64 bitmap_bytes;

    bool is_known_format() const {
        return table_version == VERSION && is_power_of_two(unit_bytes) && is_aligned(first_address, unit_bytes);
    }
    u64 covered_bytes() const { return bitmap_bytes * 8 * unit_bytes; }
    u64* bitmap() { return reinterpret_cast<u64*>(this + 1); }
};
static_assert(sizeof(unaccepted_memory_table) == 24);

// The table in use; null when there is none.
extern unaccepted_memory_table* unaccepted_table_pointer;

// Looks among the firmware tables that the zero page leads to, and sets unaccepted_table_pointer.
bool find_unaccepted_memory_table();

// Accepts, whole, every marked unit that overlaps the range, and clears its mark.
void accept_recorded_range(u64 start, u64 size);

// Accepts [start, end), or halts.
void accept_memory_range(u64 start, u64 end);

}  // namespace quern
