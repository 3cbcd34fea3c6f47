// What the link of the protected-mode image tells its code: facts of the kernel, and places in the run-time area.
#pragma once

#include "image/layout.h"
#include "lib/arithmetic.h"
#include "lib/x86.h"

namespace quern {

extern "C" {

extern const u8 input_data[];        // the payload
extern const u32 input_len;          // its size
extern const u32 output_len;         // the size of the kernel's file
extern const u64 kernel_total_size;  // the span of its segments, from the link base
extern const u64 kernel_code_span;   // the size of the code section at the link base

// The run-time area starts at _head and ends with the page-table pool and one spare page.
extern const u8 _head[];
extern u8 boot_page_tables[BOOT_PGT_SIZE + PAGE_SIZE];
}

// The output buffer holds first the kernel's file and then its segments.
constexpr u64 output_buffer_size(u64 file_size, u64 span) { return align_up(max(file_size, span), LARGE_PAGE_SIZE); }

constexpr bool fits_kernel_mapping_area(u64 needed_size) {
    return needed_size + KERNEL_LINK_BASE <= KERNEL_MAPPING_AREA;
}

}  // namespace quern
