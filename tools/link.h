// Links the protected-mode image around one kernel's payload.
#pragma once

#include "tools/kernel_check.h"

namespace quern {

// Returns an ELF file whose addresses are offsets from _head.
bytes link_protected_mode_image(byte_view boot_code, byte_view payload, const kernel_facts& kernel);

}  // namespace quern
