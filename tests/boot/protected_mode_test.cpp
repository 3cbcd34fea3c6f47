// The boot-protocol road from the 32-bit and 64-bit entries, in QEMU.
#include <gmock/gmock.h>

#include "tests/boot/protected_mode_loader.h"

namespace quern {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using enum protected_mode_loader::entry_mode;

// The output column is written out by hand, so that it checks the loader's own arithmetic as well
// as the kernel's report: 4 GiB + 1 MiB has to go up to 4 GiB + 16 MiB, while 18 MiB stays put at
// an alignment of 2 MiB.
TEST(protected_mode_boot, the_kernel_starts_intact_and_in_the_promised_state) {
    const struct {
        const char* name;
        protected_mode_loader::entry_mode mode;
        u64 load_address;
        u64 output;
        u32 alignment = 16 * MiB;
    } cases[] = {
        {"32-bit, at 1 MiB", in_32bit_mode, MiB, 16 * MiB},
        {"32-bit, at the output", in_32bit_mode, 32 * MiB, 32 * MiB},
        {"32-bit, raised to 16 MiB", in_32bit_mode, MiB, 16 * MiB, 2 * MiB},
        {"64-bit, with the loader's alignment", with_4level_paging, 18 * MiB, 18 * MiB, 2 * MiB},
        {"64-bit, unaligned", with_4level_paging, 33 * MiB, 48 * MiB},
        {"64-bit, above 4 GiB", with_4level_paging, 4 * GiB + MiB, 4 * GiB + 16 * MiB},
        {"5-level, at the output", with_5level_paging, 16 * MiB, 16 * MiB},
        {"5-level, above 4 GiB", with_5level_paging, 4 * GiB, 4 * GiB},
    };
    const test_image image = make_test_image();
    for (const auto& [name, mode, load_address, output, alignment] : cases) {
        SCOPED_TRACE(name);
        protected_mode_loader loader(image, mode, load_address);
        // This must come before arguments(), which copies the zero page into a file, and before
        // moved(), whose results depend on the alignment through output().
        loader.zero_page.hdr.kernel_alignment = alignment;
        emulator machine;
        machine.start(loader.arguments(machine));
        ASSERT_TRUE(machine.finishes());

        const std::string console = machine.console();
        EXPECT_THAT(console, ContainsRegex(image.intact_kernel_line()));
        // Only 5-level paging has to be switched off by way of a trampoline in low memory. It lies
        // at 0x9d000, within the first range of the memory map, which ends at 0x9fc00. On the
        // other roads the address stays zero.
        EXPECT_THAT(console, ContainsRegex(mode == with_5level_paging ? "trampoline_32bit: 0x0+9d000\n"
                                                                      : "trampoline_32bit: 0x0+\n"));
        // The pattern takes any 16-byte boundary from 0xf0000 to 0xffff0, as the exact place is
        // the BIOS's choice.
        EXPECT_THAT(console, ContainsRegex("ACPI root pointer at 0xf[0-9a-f]{3}0\n"));
        EXPECT_THAT(console, Not(HasSubstr("NMI")));
        // The cr4 value 0x60 is PAE and MCE alone, so the CR4_OSFXSR that the plan sets must have
        // been dropped on the way. The limit 0x2f means 48 bytes, or six slots of eight. Only the
        // 32-bit entry is held to a value of cr0. Addresses come from moved(), because the report
        // is made after the image has left its load address.
        for (const std::string& fact : {
                 "bytes at " + hex(output) + ",",
                 std::string("4-level paging, interrupts off, direction up"),
                 std::string("cs 0x10, ds 0x0, ss 0x0, tr ") + (mode == in_32bit_mode ? "0x20" : "0x0"),
                 "rsp " + hex(loader.moved("entry_stack_top")) + "\n",
                 (mode == in_32bit_mode ? "cr0 0x80050033, cr3 " : "cr3 ") + hex(loader.moved("boot_page_tables")) +
                     ", cr4 0x60\n",
                 "gdt at " + hex(loader.moved("image_gdt")) + " with limit 0x2f, idt at 0x0 with limit 0x0\n",
                 "zero page at " + hex(loader.zero_page_address()) + "\n",
                 "command line: \"" + loader.command_line + "\"\n",
                 "100 bytes, checksum " + checksum_text(loader.own_record) + "\n",
             }) {
            EXPECT_THAT(console, HasSubstr(fact));
        }
    }
}

// The extra bits go into the plan's cr4, while cr3 stays zero as in any 32-bit start. A CR4_LA57
// that survived would show as 0x1000 on top of 0x60.
TEST(protected_mode_boot, the_32bit_entry_undoes_what_is_left_of_5level_paging) {
    const test_image image = make_test_image();
    protected_mode_loader loader(image, in_32bit_mode, MiB);
    loader.extra_cr4 = CR4_LA57 | CR4_PAE;
    emulator machine;
    machine.start(loader.arguments(machine));
    ASSERT_TRUE(machine.finishes());
    EXPECT_THAT(machine.console(), HasSubstr(", cr4 0x60\n"));
}

// Start plus size minus one would wrap round to the highest address for a range of no bytes at
// zero. The range is appended as the fourth record, so its line follows that of the last usable
// one.
TEST(demo_kernel, gives_an_empty_range_no_last_address) {
    const test_image image = make_test_image();
    protected_mode_loader loader(image, in_32bit_mode, MiB);
    loader.zero_page.e820_table[loader.zero_page.e820_entries++] = {0, 0, AddressRangeReserved};
    emulator machine;
    machine.start(loader.arguments(machine));
    ASSERT_TRUE(machine.finishes());
    EXPECT_THAT(machine.console(), HasSubstr("usable\n  0x0000000000 (empty) reserved\n"));
}

// At the output itself, the move overlaps its source and the target's stack is nearest to the loaded variables.
TEST(protected_mode_boot, nothing_is_written_beyond_init_size) {
    for (const kernel_kind kind : {kernel_kind::tiny, kernel_kind::incompressible}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const test_image image = make_test_image(kind);
        protected_mode_loader loader(image, with_5level_paging, 16 * MiB);
        loader.zero_page.sentinel = 0xff;
        emulator machine;
        machine.start_stopped(loader.arguments(machine));
        // Stopping at the kernel's entry point shows the guard as the decompressor left it, before
        // the kernel has run an instruction of its own.
        machine.run_to(elf_file(image.kernel).header().e_entry);

        const bytes guard = machine.read_memory(loader.end(), loader.GUARD_SIZE);
        // All 2 MiB from end() onwards must still hold the dirt that arguments() put there; a
        // single changed byte lowers the count.
        EXPECT_EQ(std::count(guard.begin(), guard.end(), loader.DIRT), loader.GUARD_SIZE);
        machine.resume();
        ASSERT_TRUE(machine.finishes());
        EXPECT_THAT(machine.console(), ContainsRegex(image.intact_kernel_line()));
    }
}

// The loader has them on. The kernel's report cannot show this, since the flags are cleared once more before the move.
TEST(protected_mode_boot, interrupts_are_off_by_either_entrys_first_call) {
    const test_image image = make_test_image();
    for (const auto& [mode, routine] :
         {std::pair{in_32bit_mode, "check_cpu_features"}, {with_4level_paging, "load_image_idt"}}) {
        SCOPED_TRACE(routine);
        emulator machine;
        machine.start_stopped(protected_mode_loader(image, mode, MiB).arguments(machine));
        // Neither routine has moved yet when it is first called, so its address is the load
        // address plus the symbol, not moved().
        machine.run_to(MiB + image.symbol(routine));
        // The monitor prints the flags as eight hex digits, after EFL or RFL. The last two may be
        // anything, but the interrupt flag is 0x200 and would turn the third digit from the end
        // into a 2.
        EXPECT_THAT(machine.monitor("info registers"), ContainsRegex("FL=000000.. "));
    }
}

TEST(protected_mode_boot, the_32bit_entry_maps_all_of_the_low_4_gib) {
    const test_image image = make_test_image();
    emulator machine;
    machine.start_stopped(protected_mode_loader(image, in_32bit_mode, MiB).arguments(machine));
    machine.run_to(elf_file(image.kernel).header().e_entry);
    // This is the last byte below 4 GiB, and it must map to itself. At the kernel's first
    // instruction the tables in use are still those that it was given.
    EXPECT_THAT(machine.monitor("gva2gpa 0xffffffff"), HasSubstr("gpa: 0xffffffff\n"));
}

// Each stale field would be seen if it were kept: the first two are the upper halves of the
// command line's address and the initrd's size, and the third would be reported as the root
// pointer. The command line and the three memory ranges show that what the loader did fill in
// survives the clearing.
TEST(protected_mode_boot, a_set_sentinel_clears_what_the_loader_left_stale) {
    const test_image image = make_test_image();
    protected_mode_loader loader(image, in_32bit_mode, MiB);
    loader.zero_page.sentinel = 0xff;
    loader.zero_page.ext_cmd_line_ptr = loader.zero_page.ext_ramdisk_size = 0xffffffff;
    loader.zero_page.acpi_rsdp_addr = 0x1234;
    emulator machine;
    machine.start(loader.arguments(machine));
    ASSERT_TRUE(machine.finishes());
    EXPECT_THAT(machine.console(), HasSubstr("command line: \"" + loader.command_line));
    EXPECT_THAT(machine.console(), HasSubstr("initrd: none\n"));
    EXPECT_THAT(machine.console(), HasSubstr("memory map: 3 ranges\n"));
    EXPECT_THAT(machine.console(), Not(HasSubstr("root pointer at 0x1234")));
}

TEST(protected_mode_boot, a_damaged_payload_halts_with_its_message) {
    test_image image = make_test_image();
    // One flipped bit in the middle of the payload. payload_offset counts from the protected-mode
    // part, so the setup part is added to index the file. The loader refers to this image and
    // copies it in arguments(), so the damage must be done first.
    image.file[SETUP_SIZE + image.header.payload_offset + image.header.payload_length / 2] ^= 0x10;
    emulator machine;
    machine.start(protected_mode_loader(image, with_4level_paging, MiB).arguments(machine));
    ASSERT_TRUE(machine.shows(
        "Decompressing Quern... No EFI environment detected.\n\n\nXZ-compressed data is corrupt\n\n -- System halted"));
    EXPECT_TRUE(machine.halts());
}

// The first processor has no long mode and the second no SSE2.
TEST(protected_mode_boot, an_unfit_processor_halts) {
    const test_image image = make_test_image();
    for (const char* processor : {"qemu32", "qemu64,-sse2"}) {
        SCOPED_TRACE(processor);
        emulator machine;
        command_words arguments = protected_mode_loader(image, in_32bit_mode, MiB).arguments(machine);
        arguments.insert(arguments.end(), {"-cpu", processor});
        machine.start(arguments);
        ASSERT_TRUE(machine.halts());
        // The hlt instruction is one byte long and a halted processor shows the address after it,
        // hence the 1. The image has not moved, so the load address is the base. substr(2) takes
        // off the "0x", and the pattern allows for leading zeros.
        EXPECT_THAT(machine.monitor("info registers"),
                    ContainsRegex("EIP=0*" + hex(MiB + image.symbol("halt_forever") + 1).substr(2)));
        EXPECT_EQ(machine.console(), "");
    }
}

TEST(protected_mode_boot, an_nmi_during_decoding_is_counted_and_does_no_harm) {
    const test_image image = make_test_image();
    const protected_mode_loader loader(image, with_4level_paging, MiB);
    emulator machine;
    machine.start_stopped(loader.arguments(machine));
    // Decoding happens after the move, so the breakpoint goes to the moved address. The symbol
    // table holds mangled names, so a change to the function's parameters changes this string too.
    machine.run_to(loader.moved("_ZN5quern2xz11run_decoderEPNS0_7decoderERNS0_7buffersE"));
    // The machine is stopped here, so the NMI is sure to come in while the decoder runs.
    machine.monitor("nmi");
    machine.resume();
    ASSERT_TRUE(machine.finishes());
    EXPECT_THAT(machine.console(), HasSubstr(").\nSpurious early NMIs ignored: 1\n"));
    EXPECT_THAT(machine.console(), ContainsRegex(image.intact_kernel_line()));
}

}  // namespace
}  // namespace quern
