// The main routine of the boot-protocol road.
#pragma once

#include "image/zero_page.h"

namespace quern {

// Runs in the moved image, with its variables cleared and its interrupt table and identity map in force. Returns the
// address of the kernel's entry.
extern "C" u8* extract_kernel(boot_params* zero_page, u8* output);

// Halts unless a kernel can run at `output`. `heap` stands for the moved image, which lies above the output.
void check_destination(u64 output, u64 heap, u64 needed_size);

}  // namespace quern
