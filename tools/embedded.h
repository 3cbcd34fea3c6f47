// Files of the build that the image builder carries inside it.
#pragma once

#include "tools/bytes.h"

namespace quern {

struct embedded_file {
    const u8* begin;
    const u8* end;

    byte_view content() const { return {begin, end}; }
};

extern "C" const embedded_file boot_code_object;  // all of the protected-mode image but the kernel, not yet linked
extern "C" const embedded_file protected_mode_script;
extern "C" const embedded_file linked_setup;  // an ELF file whose addresses are offsets in the setup segment

}  // namespace quern
