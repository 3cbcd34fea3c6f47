// The setup header as the file holds it.
#pragma once

#include "image/setup_header.h"
#include "tools/elf_file.h"
#include "tools/kernel_check.h"

namespace quern {

// `linked` is the protected-mode image.
setup_header make_setup_header(const elf_file& linked, const kernel_facts& kernel, byte_view payload);

}  // namespace quern
