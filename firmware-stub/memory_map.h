// Snapshots of the firmware's memory map.
#pragma once

#include "firmware-stub/kernel_tables.h"
#include "firmware-stub/owned.h"

namespace quern {

// The map grows while we work, if only by the buffer that is to hold it. We allow for this many more descriptors.
constexpr u32 MEMORY_MAP_SLACK = 32;

// With `install` it becomes a configuration table, and the caller must hand it to the kernel.
efi_status get_memory_map_snapshot(owned_pool<memory_map_snapshot>& snapshot, bool install);

// Reads the map anew into the same buffer, and so without changing it.
efi_status refresh_snapshot(memory_map_snapshot& snapshot);

}  // namespace quern
