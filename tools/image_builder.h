// From a kernel's file to a boot image.
#pragma once

#include "image/setup_header.h"
#include "tools/kernel_check.h"
#include "tools/payload.h"

namespace quern {

struct boot_image {
    bytes file;
    setup_header header;
    bytes symbols;  // the protected-mode image as an ELF file, for a debugger
};

// `kernel` is what check_kernel found in `kernel_file`.
boot_image build_image(byte_view kernel_file, const kernel_facts& kernel, const std::string& version_text,
                       const progress_report& report = {});

}  // namespace quern
