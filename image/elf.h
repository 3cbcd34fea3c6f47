// The records of an ELF64 file that describe how it is loaded.
#pragma once

#include "lib/types.h"

namespace quern {

constexpr u32 ELF_MAGIC = signature("\177ELF");
constexpr u8 ELFCLASS64 = 2;
constexpr u8 ELFDATA2LSB = 1;
constexpr u16 ET_EXEC = 2;
constexpr u16 ET_DYN = 3;
constexpr u16 EM_X86_64 = 62;

struct elf_header {
    u32 magic;
    u8 file_class;
    u8 byte_order;
    u8 other_identity[10];
    u16 e_type;
    u16 e_machine;
    u32 e_version;
    u64 e_entry;
    u64 e_phoff;
    u64 e_shoff;
    u32 e_flags;
    u16 e_ehsize;
    u16 e_phentsize;
    u16 e_phnum;
    u16 e_shentsize;
    u16 e_shnum;
    u16 e_shstrndx;
};
static_assert(sizeof(elf_header) == 64);

constexpr u32 PT_LOAD = 1;

struct elf_segment {
    u32 p_type;
    u32 p_flags;
    u64 p_offset;
    u64 p_vaddr;
    u64 p_paddr;
    u64 p_filesz;
    u64 p_memsz;
    u64 p_align;
};
static_assert(sizeof(elf_segment) == 56);

}  // namespace quern
