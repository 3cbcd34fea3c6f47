// The one-to-one map of the boot-protocol road, which the kernel inherits. What the kernel is promised is mapped
// outright; whatever else we read is mapped when it first faults.
#pragma once

#include "decompressor/interrupt_table.h"
#include "image/zero_page.h"

namespace quern {

extern "C" {

// Maps the run-time area, the zero page, the command line and the setup_data records, and puts the map in force.
void build_boot_identity_maps(boot_params* zero_page);

void map_on_page_fault(const fault_frame* frame, u64 error_code);
}

// Maps every 2 MiB block that [start, end) touches, or halts.
void map_identity_range(u64 start, u64 end);

// Gives the address a 4 KiB page of its own and clears the mask's bits in its entry. Returns 0 or ERROR_NO_MEMORY.
[[nodiscard]] int split_and_clear_pte_bits(u64 address, u64 mask);
[[nodiscard]] int remap_page_4k_first(u64 address);
[[nodiscard]] int remap_page_4k_second(u64 address);
[[nodiscard]] int unmap_page_4k(u64 address);

}  // namespace quern
