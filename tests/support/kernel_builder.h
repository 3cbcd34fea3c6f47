// Kernel files made to order, sound or broken.
#pragma once

#include "tools/elf_file.h"

namespace quern {

bytes noise(usize size, u32 seed = 1);

// The parts of a kernel's file, each open to change until file() puts them together.
struct kernel_builder {
    // A sound kernel: a code segment at the link base, and on the next page a data segment with an uninitialised tail.
    // Each has one section.
    explicit kernel_builder(const bytes& code = noise(0x1234, 1), const bytes& data = noise(0x321, 2),
                            u64 tail = 0x2000);

    bytes file() const;

    enum { CODE, DATA };
    elf_header header;
    std::vector<elf_segment> segments;
    std::vector<elf_section> sections;
    bytes body;  // the file up to its tables, which come last
};

}  // namespace quern
