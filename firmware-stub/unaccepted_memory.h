// Memory that a confidential guest has yet to accept. Accepting is slow, so we leave to the kernel all that we can.
#pragma once

#include "firmware-stub/kernel_tables.h"

namespace quern {

// Tells firmware that asks that the kernel can deal with such memory.
void announce_memory_acceptance();

// Sets unaccepted_table_pointer: to the firmware's own table, or else to a new one that spans the map's unaccepted
// memory, if it has any, with no bit set yet.
efi_status create_unaccepted_table(u32 descriptor_count, const memory_map_snapshot& map);

// Marks the whole units of [start, end) in the table, and accepts the rest at once. It calls no firmware service.
void record_unaccepted_range(u64 start, u64 end);

}  // namespace quern
