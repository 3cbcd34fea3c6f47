// The boot code trusts the kernel's file, so this is where it is doubted.
#pragma once

#include <string>

#include "tools/bytes.h"

namespace quern {

struct kernel_facts {
    u64 file_size;
    u64 span;       // of the loadable segments, from the link base
    u64 code_size;  // of the code section at the link base
    std::vector<std::string> warnings;
};

// A refusal is thrown as one line: what is wrong, where, and how to link it right.
kernel_facts check_kernel(byte_view file);

}  // namespace quern
