/*
 * Feeds check_kernel with small ELF files from kernel_builder, each changed in one respect, and
 * looks at what comes back. A refusal arrives as a std::runtime_error, which refusal_of turns into
 * text; an accepted file yields facts with a span, a code size and warnings. The tables rely on
 * the builder's default layout, with segment 0 at 0x1000000 and segment 1 at 0x1002000, so their
 * expected numbers change along with it.
 */
#include "tools/kernel_check.h"

#include <gmock/gmock.h>

#include "lib/arithmetic.h"
#include "tests/support/kernel_builder.h"

namespace quern {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using kernel = kernel_builder;

// Only std::runtime_error counts as a refusal; an exception of another type passes through and
// fails the test. The word for acceptance matches none of the expected messages, so a file that is
// wrongly accepted fails too.
std::string refusal_of(byte_view file) {
    try {
        check_kernel(file);
    } catch (const std::runtime_error& refusal) {
        return refusal.what();
    }
    return "accepted";
}

// The numbers in the messages follow from the default layout. Moving segment 1 up by 0x1001 puts
// it at 0x1003001, which is 0x3001 from the base and one more than its file offset of 0x3000. As
// for the header count, 1171 headers of 56 bytes make 65576 bytes, just over 64 KiB, while 1170
// make 65520.
TEST(kernel_check, a_broken_rule_is_refused_with_its_place_and_a_remedy) {
    const std::pair<void (*)(kernel&), const char*> cases[] = {
        {[](kernel& k) { k.header.magic = 0; }, "not an ELF file; "},
        {[](kernel& k) { k.header.file_class = 1; }, "not an x86-64 ELF64 file; "},
        {[](kernel& k) { k.header.e_machine = 183; }, "not an x86-64 ELF64 file; "},
        {[](kernel& k) { k.header.e_type = 1; }, "not an executable"},
        {[](kernel& k) { k.header.e_type = 3; }, "; link with -static in place of -static-pie"},
        {[](kernel& k) { k.header.e_phentsize = 64; }, "program headers are not 56 bytes each; "},
        {[](kernel& k) { k.segments.resize(1171); }, "1171 program headers do not fit"},
        {[](kernel& k) { k.segments = {{.p_type = 4}}; }, "no loadable segment; "},
        {[](kernel& k) { k.segments[1].p_offset = ~u64{0}; }, "before the end of segment 1 (at 0x1002000); "},
        {[](kernel& k) { k.segments[1].p_memsz = 1; }, "segment 1 (at 0x1002000) is larger in the file"},
        {[](kernel& k) { k.segments[1].p_memsz = ~u64{0}; }, "segment 1 (at 0x1002000) ends beyond 4 GiB; "},
        {[](kernel& k) { k.segments[0].p_paddr = MiB; }, "segment 0 (at 0x100000) lies below 16 MiB; "},
        {[](kernel& k) { k.segments[1].p_align = 0x1000; },
         "no multiple of 2 MiB; link with -z max-page-size=0x200000"},
        {[](kernel& k) { std::swap(k.segments[0], k.segments[1]); }, "segment 1 (at 0x1000000) is out of order"},
        {[](kernel& k) { k.segments[1].p_paddr += 0x1001; },
         "0x3001 from the link base, above its file offset 0x3000; "},
        {[](kernel& k) { k.segments[1].p_offset = 0x1233; },
         "segment 0 (at 0x1000000) would be placed over the file bytes of segment 1"},
        {[](kernel& k) { k.header.e_entry += 0x1234; }, "the entry 0x1001234 lies outside the code; "},
        {[](kernel& k) { k.header.e_entry += 0x2000; }, "the entry 0x1002000 lies outside the code; "},
        {[](kernel& k) { k.header.e_entry += k.segments[0].p_filesz = 0x10; },
         "the entry 0x1000010 lies beyond its segment's p_filesz; "},
        {[](kernel& k) { k.sections.clear(); }, "no code section starts at the link base"},
        {[](kernel& k) { k.sections[0].sh_flags = SHF_ALLOC; }, "no code section starts at the link base"},
        {[](kernel& k) { k.segments[1].p_paddr -= 1; }, "shares a page with the code, which UEFI makes read-only; "},
        {[](kernel& k) { k.sections[1].sh_type = SHT_RELA; }, "holds relocations"},
    };
    for (const auto& [damage, refusal] : cases) {
        // A fresh kernel for each case, so that one damage cannot cause the refusal expected of
        // another.
        kernel broken;
        damage(broken);
        EXPECT_THAT(refusal_of(broken.file()), HasSubstr(refusal));
    }
}

TEST(kernel_check, a_file_cut_anywhere_is_refused) {
    const bytes file = kernel().file();
    // Goes byte by byte through the first hundred sizes, which take in the whole 64-byte ELF
    // header, and then in steps of 37 to keep the number of checks small. Below four bytes the
    // magic itself is incomplete, hence the different message.
    for (usize size = 0; size < file.size(); size += size < 100 ? 1 : 37) {
        // A copy of just this size, so that a read beyond the cut leaves the allocation. A view
        // into the whole file would still find valid bytes there.
        const bytes cut(file.data(), file.data() + size);
        EXPECT_THAT(refusal_of(cut), HasSubstr(size < 4 ? "not an ELF file" : "cut short")) << size;
    }
}

// These cases sit on the permitted side of the limits above. Segment 1 moved up by 0x1000 is
// 0x3000 from the base, exactly its file offset, and the span grows by the same amount, from
// 0x4321 to 0x5321.
TEST(kernel_check, what_the_boot_code_can_place_is_accepted) {
    const struct {
        const char* name;
        void (*change)(kernel&);
        u64 span;
    } cases[] = {
        {"as built", [](kernel&) {}, 0x4321},
        {"p_align 0", [](kernel& k) { k.segments[0].p_align = 0; }, 0x4321},
        {"right at its file offset", [](kernel& k) { k.segments[1].p_paddr += 0x1000; }, 0x5321},
        {"as many headers as fit", [](kernel& k) { k.segments.resize(1170); }, 0x4321},
        {"a distant segment with no bytes",
         [](kernel& k) {
             // No bytes in the file and 8 in memory, at physical address 32 MiB. The span counts
             // from the base at 16 MiB, which leaves 16 MiB + 8.
             k.segments.push_back({PT_LOAD, 0, 0, 0, 32 * MiB, 0, 8});
         },
         16 * MiB + 8},
        {"high virtual addresses",
         [](kernel& k) {
             // The subtraction wraps to the top of the address space: 0x1000000 becomes
             // 0xffffffff81000000. The sections have to move along, since sh_addr is a virtual
             // address as well, while the physical addresses stay.
             for (elf_segment& segment : k.segments) segment.p_vaddr -= 2 * GiB;
             for (elf_section& section : k.sections) section.sh_addr -= 2 * GiB;
         },
         0x4321},
    };
    for (const auto& [name, change, span] : cases) {
        SCOPED_TRACE(name);
        kernel sound;
        change(sound);
        const kernel_facts facts = check_kernel(sound.file());
        EXPECT_EQ(facts.span, span);
        EXPECT_EQ(facts.code_size, 0x1234);
        EXPECT_THAT(facts.warnings, ElementsAre());
    }
}

TEST(kernel_check, a_kernel_that_boots_only_on_some_roads_gets_a_warning) {
    // The single byte of code takes up one page of the span, so the zeros behind it make up the
    // rest. From a base of 16 MiB, a span of 496 MiB ends exactly at 512 MiB, and one byte more
    // brings the warning.
    const auto with_span = [](u64 span) { return check_kernel(kernel(noise(1), {}, span - 0x1000).file()).warnings; };
    EXPECT_THAT(with_span(496 * MiB), ElementsAre());
    EXPECT_THAT(with_span(496 * MiB + 1), ElementsAre(HasSubstr("beyond 512 MiB")));

    kernel late_entry;
    // The same entry, 0x2000 further on, is refused above while the second section is not
    // executable. With the flag set it counts as code, and only a warning remains.
    late_entry.sections[1].sh_flags |= SHF_EXECINSTR;
    late_entry.header.e_entry += 0x2000;
    EXPECT_THAT(check_kernel(late_entry.file()).warnings, ElementsAre(HasSubstr("outside the first code section")));
}

}  // namespace
}  // namespace quern
