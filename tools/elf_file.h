// Reading an x86-64 ELF64 file that may hold anything at all.
#pragma once

#include <string>

#include "image/elf.h"
#include "tools/bytes.h"

namespace quern {

constexpr u32 SHT_PROGBITS = 1;
constexpr u32 SHT_SYMTAB = 2;
constexpr u32 SHT_RELA = 4;
constexpr u32 SHT_NOBITS = 8;
constexpr u32 SHT_REL = 9;
constexpr u32 SHT_RELR = 19;

constexpr u64 SHF_WRITE = 0x1;
constexpr u64 SHF_ALLOC = 0x2;
constexpr u64 SHF_EXECINSTR = 0x4;

struct elf_section {
    u32 sh_name;
    u32 sh_type;
    u64 sh_flags;
    u64 sh_addr;
    u64 sh_offset;
    u64 sh_size;
    u32 sh_link;
    u32 sh_info;
    u64 sh_addralign;
    u64 sh_entsize;
};
static_assert(sizeof(elf_section) == 64);

// A view of the bytes, which must outlive it. Whatever is wrong with them is thrown as one line for the user.
class elf_file {
public:
    explicit elf_file(byte_view content);

    const elf_header& header() const { return header_; }
    const std::vector<elf_segment>& segments() const { return segments_; }
    const std::vector<elf_section>& sections() const { return sections_; }

    // `what` names the bytes, for the complaint that they are not there.
    byte_view slice(u64 offset, u64 size, const std::string& what) const;

    std::string name_of(const elf_section& section) const;
    u64 symbol(const std::string& name) const;

    // Memory from address 0 up to `size`, as loading the sections would leave it.
    bytes flatten(u64 size) const;

private:
    template <typename T>
    std::vector<T> read_table(u64 offset, u64 count, u64 entry_size, const std::string& what) const;
    std::string text_at(u32 table, u32 offset) const;

    byte_view content_;
    elf_header header_;
    std::vector<elf_segment> segments_;
    std::vector<elf_section> sections_;
};

}  // namespace quern
