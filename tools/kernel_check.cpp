/*
 * Decides whether a kernel's ELF file can be loaded in place by the image, and gathers the sizes
 * that the builder needs. check_kernel runs the checks from the file as a whole to segments,
 * sections and entry, and each stage relies on what the earlier ones have established. The first
 * fault ends the run with an exception that names a remedy; conditions that only limit how the
 * kernel boots become warnings. Segments tell what is loaded, while sections tell what is code and
 * what is writable.
 */
#include "tools/kernel_check.h"

#include <sstream>

#include "decompressor/boot_heap.h"
#include "image/build_constants.h"
#include "tools/elf_file.h"

namespace quern {
namespace {

// The image reaches its own parts with 32-bit displacements, and the header's sizes have 32 bits.
constexpr u64 LARGEST_FILE = 2 * GiB - 16 * MiB;
// The span counts from the link base at 16 MiB, so this limit puts the kernel's end at 4 GiB.
constexpr u64 LARGEST_SPAN = 4 * GiB - 16 * MiB;

// The noreturn mark lets callers go on below a refusal as if the condition held.
[[noreturn]] void refuse(const std::string& fault, const std::string& remedy) {
    throw std::runtime_error(fault + "; " + remedy);
}

std::string hex(u64 value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// Carries its own name for messages, because its place in the filtered list differs from its
// number in the file once other kinds of program headers are skipped.
struct loadable_segment : elf_segment {
    std::string name;

    // Where its bytes go in the output buffer.
    u64 destination() const { return p_paddr - KERNEL_LINK_BASE; }
};

// A section that takes up memory, at the physical address that its segment gives it.
struct placed_section {
    elf_section header;
    u64 address;

    // SHT_NOBITS is excluded because such a section has no bytes in the file that could be run.
    bool is_code() const { return header.sh_flags & SHF_EXECINSTR && header.sh_type != SHT_NOBITS; }
    // The first comparison keeps the subtraction from wrapping for a place below the section.
    bool holds(u64 place) const { return place >= address && place - address < header.sh_size; }
};

void check_file(const elf_file& elf, u64 size) {
    // Tested apart from the other types because its remedy is a linker option and not a link
    // script.
    if (elf.header().e_type == ET_DYN) {
        refuse("it is marked as a shared object (ET_DYN), as lld marks every position-independent program",
               "link with -static in place of -static-pie, -pie or -shared");
    }
    if (elf.header().e_type != ET_EXEC) {
        refuse("it is not an executable but an object file", "link it with a script like demo/kernel.ld");
    }
    if (size > LARGEST_FILE) refuse("the file is too large for an image, which ends at 2 GiB", "strip it");
    // With 56-byte headers and a heap of 64 KiB, 1170 headers take 65520 bytes and pass, while
    // 1171 take 65576 and are refused.
    if (elf.segments().size() * sizeof(elf_segment) >= BOOT_HEAP_SIZE) {
        refuse("its " + std::to_string(elf.segments().size()) + " program headers do not fit the 64 KiB boot heap",
               "gather the sections into fewer segments with PHDRS");
    }
}

void check_segment(const elf_file& elf, const loadable_segment& segment) {
    const std::string& name = segment.name;
    // A segment without file bytes has nothing to read, so its offset does not matter.
    if (segment.p_filesz != 0) elf.slice(segment.p_offset, segment.p_filesz, name);
    if (segment.p_filesz > segment.p_memsz) {
        refuse(name + " is larger in the file than in memory", "the file is damaged, so link it again");
    }
    // This has to come before the first use of destination(), whose subtraction would wrap for a
    // lower address.
    if (segment.p_paddr < KERNEL_LINK_BASE) {
        refuse(name + " lies below 16 MiB",
               "start the link script with \". = 0x1000000;\" and keep the headers out of the segments");
    }
    // Comparing the size with what is left of the span avoids a sum that could overflow. Later
    // code can add addresses and sizes of checked segments freely.
    if (segment.destination() > LARGEST_SPAN || segment.p_memsz > LARGEST_SPAN - segment.destination()) {
        refuse(name + " ends beyond 4 GiB", "give it a physical address from 16 MiB on with AT()");
    }
    if (!is_aligned(segment.p_align, LARGE_PAGE_SIZE)) {
        refuse(name + " has p_align " + hex(segment.p_align) + ", which is no multiple of 2 MiB",
               "link with -z max-page-size=0x200000");
    }
}

// Segments are moved in their order inside the buffer that holds the file.
void check_moves(const std::vector<loadable_segment>& segments) {
    // Demands rising addresses without overlap. check_kernel also depends on this when it takes
    // the last segment's end as the end of the kernel.
    for (usize i = 1; i < segments.size(); ++i) {
        if (segments[i].p_paddr < segments[i - 1].p_paddr + segments[i - 1].p_memsz) {
            refuse(segments[i].name + " is out of order: it starts before the end of " + segments[i - 1].name,
                   "list the segments by rising physical address");
        }
    }
    for (auto segment = segments.begin(); segment != segments.end(); ++segment) {
        if (segment->p_filesz == 0) continue;
        // File bytes may only stay where they are or move down. A segment with destination
        // 0x200000 and file offset 0x1000 would have to move up, and is refused.
        if (segment->destination() > segment->p_offset) {
            refuse(segment->name + " would be placed at " + hex(segment->destination()) +
                       " from the link base, above its file offset " + hex(segment->p_offset),
                   "close the gap before it, and put uninitialised data last");
        }
        // Later segments have not been moved yet, so their file bytes must survive this move. A
        // segment placed at 0 with 0x3000 bytes would destroy the start of one whose bytes lie at
        // offset 0x2000; offset 0x3000 is just far enough. Earlier segments have already been
        // moved and need no such test.
        for (auto later = segment + 1; later != segments.end(); ++later) {
            if (later->p_filesz == 0 || segment->destination() + segment->p_filesz <= later->p_offset) continue;
            refuse(segment->name + " would be placed over the file bytes of " + later->name,
                   "keep the segments in the file in the order of their addresses");
        }
    }
}

std::vector<loadable_segment> checked_segments(const elf_file& elf) {
    std::vector<loadable_segment> segments;
    for (usize i = 0; i < elf.segments().size(); ++i) {
        const elf_segment& segment = elf.segments()[i];
        if (segment.p_type != PT_LOAD) continue;
        // The number counts all program headers, not just the loadable ones, so it matches the
        // file's own table.
        segments.push_back({segment, "segment " + std::to_string(i) + " (at " + hex(segment.p_paddr) + ")"});
        check_segment(elf, segments.back());
    }
    if (segments.empty()) refuse("it has no loadable segment", "link it with a script like demo/kernel.ld");
    // Runs only after each segment has passed check_segment, so its sums cannot wrap.
    check_moves(segments);
    return segments;
}

std::vector<placed_section> place_sections(const elf_file& elf, const std::vector<loadable_segment>& segments) {
    std::vector<placed_section> sections;
    for (const elf_section& section : elf.sections()) {
        // Sections that take up no memory are skipped, and with them relocations that are merely
        // kept in the file.
        if (!(section.sh_flags & SHF_ALLOC) || section.sh_size == 0) continue;
        if (section.sh_type == SHT_RELA || section.sh_type == SHT_REL || section.sh_type == SHT_RELR) {
            refuse("section " + elf.name_of(section) + " holds relocations, and nothing applies them",
                   "set pointers at run time instead of initialising them");
        }
        for (const loadable_segment& segment : segments) {
            // For a section below the segment the unsigned difference wraps to a huge value, so
            // the one comparison that follows rejects both sides. With p_vaddr 0x1000000 and
            // p_memsz 0x3000, a section at 0x1002000 gets offset 0x2000 and lands at p_paddr +
            // 0x2000.
            const u64 offset = section.sh_addr - segment.p_vaddr;
            if (offset >= segment.p_memsz) continue;
            // A section that starts inside the segment but runs past its end is left out of the
            // list, so it cannot vouch for the code or the entry.
            if (section.sh_size > segment.p_memsz - offset) break;
            sections.push_back({section, segment.p_paddr + offset});
            break;
        }
    }
    return sections;
}

u64 checked_code_size(const elf_file& elf, const std::vector<placed_section>& sections) {
    const auto code = std::find_if(sections.begin(), sections.end(), [](const placed_section& section) {
        // Physical addresses are compared here, so the virtual addresses may differ from them.
        return section.is_code() && section.address == KERNEL_LINK_BASE;
    });
    if (code == sections.end()) {
        refuse("no code section starts at the link base 0x1000000", "put .text first, and keep the section headers");
    }
    // The end is rounded up to a whole page. Code of 0x1234 bytes ends its last page at 0x1002000,
    // so a writable section at 0x1001800 is refused and one at 0x1002000 passes.
    const u64 read_only_end = align_up(KERNEL_LINK_BASE + code->header.sh_size, PAGE_SIZE);
    for (const auto& [header, address] : sections) {
        if (!(header.sh_flags & SHF_WRITE) || address >= read_only_end) continue;
        refuse("writable section " + elf.name_of(header) + " (at " + hex(address) +
                   ") shares a page with the code, which UEFI makes read-only",
               "put \". = ALIGN(4096);\" before it");
    }
    return code->header.sh_size;
}

// The entry is matched against physical addresses, and a section of any segment will do as long as
// it holds code.
void check_entry(u64 entry, const std::vector<placed_section>& sections) {
    for (const placed_section& section : sections) {
        if (section.is_code() && section.holds(entry)) return;
    }
    refuse("the entry " + hex(entry) + " lies outside the code", "give ENTRY() the physical address of code");
}

// The sections only claim that there is code; it is the segments that are loaded.
void check_entry_is_loaded(u64 entry, const std::vector<loadable_segment>& segments) {
    for (const loadable_segment& segment : segments) {
        // An entry below the segment wraps to a large difference and fails as well. Comparing with
        // p_filesz and not p_memsz rules out the part that has no bytes in the file.
        if (entry - segment.p_paddr < segment.p_filesz) return;
    }
    refuse("the entry " + hex(entry) + " lies beyond its segment's p_filesz", "the file is damaged, so link it again");
}

}  // namespace

kernel_facts check_kernel(byte_view file) {
    const elf_file elf(file);
    check_file(elf, file.size());
    const auto segments = checked_segments(elf);
    const auto sections = place_sections(elf, segments);
    // The list is not empty and rises by address, both ensured by checked_segments, so the last
    // segment ends highest.
    kernel_facts kernel = {
        .file_size = file.size(),
        .span = segments.back().destination() + segments.back().p_memsz,
        .code_size = checked_code_size(elf, sections),
    };
    check_entry(elf.header().e_entry, sections);
    check_entry_is_loaded(elf.header().e_entry, segments);

    // Cannot wrap: check_entry found the entry in a placed section, and no segment starts below
    // the link base. With code of 0x1234 bytes, an entry at 0x1001234 already earns the warning.
    if (elf.header().e_entry - KERNEL_LINK_BASE >= kernel.code_size) {
        kernel.warnings.emplace_back(
            "the entry lies outside the first code section, the only one that UEFI is asked to make executable");
    }
    if (!fits_kernel_mapping_area(output_buffer_size(kernel.file_size, kernel.span))) {
        kernel.warnings.emplace_back("the kernel reaches beyond 512 MiB, so it will boot only through UEFI");
    }
    return kernel;
}

}  // namespace quern
