// The PE header as the file holds it.
#pragma once

#include "image/pe_header.h"
#include "tools/elf_file.h"

namespace quern {

// `linked` is the protected-mode image.
pe_header make_pe_header(const elf_file& linked);

}  // namespace quern
