// Leaving 5-level paging: we, and the kernel after us, run on 4-level tables.
#pragma once

#include "image/zero_page.h"

namespace quern {

// Where in low memory the trampoline ran; 0 when it was not needed.
extern u64 trampoline_32bit;

// Also where the boot-protocol road first takes hold of the zero page. It runs before the image is moved and its
// variables are cleared. After a switch, the spare page is the top-level table.
extern "C" void ensure_4level_paging(boot_params* zero_page, u64* spare_page);

bool is_5level_paging_on();

// The 4-level table that maps the lowest 256 TiB of the 5-level tables in force.
u64* lowest_4level_table();

// Puts paging_switch_trampoline at `place`, ready to run at `address`, and returns its size.
usize copy_paging_trampoline(u8* place, u32 address);

}  // namespace quern
