/*
 * Assembles a small ELF64 executable in memory. The constructor lays the contents page by page
 * into a body and records a program header and a section header for each; file() appends both
 * tables and writes the finished ELF header over the start. Until then a test may alter the parts,
 * but file() computes the tables' offsets and counts itself.
 */
#include "tests/support/kernel_builder.h"

#include <random>

#include "image/layout.h"
#include "lib/arithmetic.h"
#include "lib/x86.h"

namespace quern {

bytes noise(usize size, u32 seed) {
    std::minstd_rand random(seed);
    bytes content(size);
    for (u8& byte : content) byte = static_cast<u8>(random() >> 8);
    return content;
}

kernel_builder::kernel_builder(const bytes& code, const bytes& data, u64 tail)
    : header{
          .magic = ELF_MAGIC,
          .file_class = ELFCLASS64,
          .byte_order = ELFDATA2LSB,
          .e_type = ET_EXEC,
          .e_machine = EM_X86_64,
          .e_entry = KERNEL_LINK_BASE,
          .e_phentsize = sizeof(elf_segment),
          .e_shentsize = sizeof(elf_section),
      },
      body(PAGE_SIZE) {
    // The body begins with a page for the ELF header, so the first segment sits at offset 0x1000
    // and at the link base. With 0x1234 bytes of code the body ends at 0x2234, and the data goes
    // to offset 0x3000, the link base plus 0x2000.
    const auto add = [this](const bytes& content, u64 memory_size, u64 flags) {
        body.resize(align_up(body.size(), PAGE_SIZE));
        const u64 offset = body.size();
        const u64 address = KERNEL_LINK_BASE + offset - PAGE_SIZE;
        segments.push_back({PT_LOAD, 0, offset, address, address, content.size(), memory_size, LARGE_PAGE_SIZE});
        sections.push_back({0, SHT_PROGBITS, SHF_ALLOC | flags, address, offset, content.size()});
        append(body, content);
    };
    add(code, code.size(), SHF_EXECINSTR);
    add(data, data.size() + tail, SHF_WRITE);
}

bytes kernel_builder::file() const {
    bytes content = body;
    elf_header complete = header;
    complete.e_shoff = content.size();
    complete.e_shnum = static_cast<u16>(sections.size());
    complete.e_shstrndx = complete.e_shnum;  // no names
    for (const elf_section& section : sections) append(content, bytes_of(section));
    complete.e_phoff = content.size();
    complete.e_phnum = static_cast<u16>(segments.size());
    for (const elf_segment& segment : segments) append(content, bytes_of(segment));
    put(content, 0, bytes_of(complete));
    return content;
}

}  // namespace quern
