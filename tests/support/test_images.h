// Real images around the demo kernel, in the shapes that strain the image's layout.
#pragma once

#include "tools/elf_file.h"
#include "tools/image_builder.h"

namespace quern {

enum class kernel_kind {
    tiny,            // a file of a few pages
    incompressible,  // 3 MiB of noise at the end of its file
    long_tail,       // 96 MiB of uninitialised data
};

struct test_image : boot_image {
    bytes kernel;

    // An offset from _head.
    u64 symbol(const std::string& name) const { return elf_file(symbols).symbol(name); }
    byte_view protected_mode_part() const { return byte_view(file).subspan(SETUP_SIZE); }

    // The pattern of the line that the demo kernel prints when its bytes arrived intact.
    std::string intact_kernel_line() const;
};

test_image make_test_image(kernel_kind kind = kernel_kind::tiny);

// An offset in the setup segment, the same in every image.
u16 setup_symbol(const std::string& name);

// As the demo kernel prints them.
std::string hex(u64 value);
std::string checksum_text(byte_view content);

}  // namespace quern
