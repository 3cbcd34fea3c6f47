/*
 * Parses an ELF file held in memory and answers questions about its sections, symbols and loaded
 * contents. The constructor checks the identity first and then copies out the header and both
 * tables, on which the other methods rely. Reads of the file beyond the magic number go through
 * slice, which checks the bounds, so a damaged offset ends in an exception and not in a stray
 * read.
 */
#include "tools/elf_file.h"

#include <algorithm>
#include <stdexcept>

namespace quern {
namespace {

struct elf_symbol {
    u32 st_name;
    u8 st_info;
    u8 st_other;
    u16 st_shndx;
    u64 st_value;
    u64 st_size;
};
// Entries are loaded straight from the file's bytes, so the layout has to match the file format
// exactly.
static_assert(sizeof(elf_symbol) == 24);

}  // namespace

elf_file::elf_file(byte_view content) : content_(content) {
    // The size is tested first, because the magic number can only be loaded from a file that is
    // long enough.
    if (content.size() < sizeof ELF_MAGIC || load<u32>(content.data()) != ELF_MAGIC) {
        throw std::runtime_error("it is not an ELF file; give the linker's output, not a raw binary or an image");
    }
    header_ = load<elf_header>(slice(0, sizeof header_, "the ELF header").data());
    if (header_.file_class != ELFCLASS64 || header_.byte_order != ELFDATA2LSB || header_.e_machine != EM_X86_64) {
        throw std::runtime_error("it is not an x86-64 ELF64 file; compile with -m64 and link with -m elf_x86_64");
    }
    segments_ = read_table<elf_segment>(header_.e_phoff, header_.e_phnum, header_.e_phentsize, "the program headers");
    sections_ = read_table<elf_section>(header_.e_shoff, header_.e_shnum, header_.e_shentsize, "the section headers");
}

byte_view elf_file::slice(u64 offset, u64 size, const std::string& what) const {
    // The second test subtracts, which the first makes possible without wrapping; offset + size
    // could overflow.
    if (offset > content_.size() || size > content_.size() - offset) {
        throw std::runtime_error("the file ends before the end of " + what +
                                 "; it is cut short or damaged, so link it again");
    }
    return content_.subspan(offset, size);
}

template <typename T>
std::vector<T> elf_file::read_table(u64 offset, u64 count, u64 entry_size, const std::string& what) const {
    // An empty table passes whatever its offset and entry size say.
    if (count == 0) return {};
    if (entry_size != sizeof(T)) {
        throw std::runtime_error(what + " are not " + std::to_string(sizeof(T)) +
                                 " bytes each; the file is damaged, so link it again");
    }
    // For symbols the product cannot overflow, since their count comes from dividing the section's
    // size by the same entry size.
    const byte_view raw = slice(offset, count * sizeof(T), what);
    std::vector<T> table(count);
    for (u64 i = 0; i < count; ++i) table[i] = load<T>(&raw[i * sizeof(T)]);
    return table;
}

std::string elf_file::text_at(u32 table, u32 offset) const {
    // A bad table or offset gives an empty name instead of an error.
    if (table >= sections_.size() || offset >= sections_[table].sh_size) return {};
    const byte_view text =
        slice(sections_[table].sh_offset, sections_[table].sh_size, "a string table").subspan(offset);
    // The search stops at the table's end, so a last string without its zero is still bounded.
    return {text.begin(), std::find(text.begin(), text.end(), 0)};
}

std::string elf_file::name_of(const elf_section& section) const { return text_at(header_.e_shstrndx, section.sh_name); }

// Returns the value of the first entry with that name. The symbol table is read again at each
// call, and sh_link says which section holds its names.
u64 elf_file::symbol(const std::string& name) const {
    for (const elf_section& section : sections_) {
        if (section.sh_type != SHT_SYMTAB) continue;
        const u64 count = section.sh_size / sizeof(elf_symbol);
        for (const auto& entry : read_table<elf_symbol>(section.sh_offset, count, section.sh_entsize, "the symbols")) {
            if (text_at(section.sh_link, entry.st_name) == name) return entry.st_value;
        }
    }
    throw std::runtime_error("there is no symbol " + name);
}

// The memory starts as zeros, so gaps and SHT_NOBITS sections need no copying. A section that
// reaches beyond `size` makes put throw.
bytes elf_file::flatten(u64 size) const {
    bytes memory(size);
    for (const elf_section& section : sections_) {
        if (!(section.sh_flags & SHF_ALLOC) || section.sh_type == SHT_NOBITS || section.sh_size == 0) continue;
        put(memory, section.sh_addr, slice(section.sh_offset, section.sh_size, name_of(section)));
    }
    return memory;
}

}  // namespace quern
