// The road from a BIOS loader, in QEMU with SeaBIOS.
#include <gmock/gmock.h>

#include "lib/pc.h"
#include "tests/boot/bios_loader.h"

namespace quern {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

const std::string SERIAL = "earlyprintk=ttyS0,115200";

// Where QEMU's loader puts the setup.
constexpr u64 SETUP_BASE = 0x10000;

// The characters of the text screen, row after row.
std::string screen_text(emulator& machine) {
    // Reads enough for 50 rows whatever the mode; with 25 rows, the second half lies beyond the
    // visible text.
    const bytes cells = machine.read_memory(COLOUR_TEXT_MEMORY, 80 * 50 * sizeof(text_cell));
    std::string text;
    // Each cell is a character and its attribute, so the step skips the attributes. Rows are
    // joined without a line break.
    for (usize i = 0; i < cells.size(); i += sizeof(text_cell)) text += static_cast<char>(cells[i]);
    return text;
}

// Asks for no mode and compares the kernel's report with what was handed over: command line,
// initrd, memory map and screen.
TEST(bios_boot, the_kernel_gets_what_the_loader_and_the_bios_know) {
    const test_image image = make_test_image();
    const bytes initrd(100'000, 0x5a);
    emulator machine;
    machine.folder().write("initrd", initrd);
    command_words arguments = bios_arguments(machine, image, SERIAL + " debug");
    arguments.insert(arguments.end(), {"-initrd", "initrd"});
    machine.start(arguments);
    ASSERT_TRUE(machine.finishes());

    const std::string console = machine.console();
    EXPECT_THAT(console, testing::StartsWith("early console in setup code\n"));
    EXPECT_THAT(console, ContainsRegex(image.intact_kernel_line()));
    EXPECT_THAT(console, HasSubstr("command line: \"" + SERIAL + " debug\"\n"));
    EXPECT_THAT(console, HasSubstr("initrd: 100000 bytes, checksum " + checksum_text(initrd)));
    EXPECT_THAT(console, HasSubstr("  0x0000000000-0x000009fbff usable\n"));
    // Only the leading digits of the upper end are fixed; it lies just under 512 MiB.
    EXPECT_THAT(console, ContainsRegex("  0x0000100000-0x001ff.{5} usable\n"));
    EXPECT_THAT(console, HasSubstr("screen: text, 80x25 in mode 3\n"));
}

// The text must survive the change to 80x50, so the screen is read at the kernel's entry point,
// before the kernel can write to it.
TEST(bios_boot, a_smaller_font_is_set_under_the_text_that_was_there) {
    const test_image image = make_test_image();
    emulator machine;
    machine.start_stopped(bios_arguments(machine, image, SERIAL + " debug vga=ext"));
    machine.run_to(elf_file(image.kernel).header().e_entry);
    EXPECT_THAT(screen_text(machine), ContainsRegex("^SeaBIOS.*early console in setup code +.*Booting the kernel"));
    // A last row of 49 means 50 rows; the next byte is the character height, 8 lines.
    EXPECT_EQ(machine.read_memory(BDA_LAST_TEXT_ROW, 2), (bytes{49, 8}));
    machine.resume();
    ASSERT_TRUE(machine.finishes());
    EXPECT_THAT(machine.console(), HasSubstr("screen: text, 80x50 in mode 3\n"));
}

// 0x317 is FIRST_VESA_ID plus the VBE mode 0x117. At 16 bits a pixel, 1024 pixels make a line of
// 2048 bytes.
TEST(bios_boot, a_vesa_frame_buffer_is_set) {
    emulator machine;
    machine.start(bios_arguments(machine, make_test_image(), SERIAL + " vga=0x317"));
    ASSERT_TRUE(machine.finishes());
    EXPECT_THAT(machine.console(),
                HasSubstr("screen: VESA frame buffer, 1024x768x16 at 0xfd000000, 2048 bytes a line\n"));
}

TEST(bios_boot, the_menu_answers_to_the_keyboard) {
    const std::string prompt = "to scan for additional modes: ";
    emulator machine;
    machine.start_stopped(bios_arguments(machine, make_test_image(), SERIAL + " vga=ask"));
    // Keys are thrown away up to here, and also while the machine stands still.
    machine.run_to(SETUP_BASE + setup_symbol("_ZN5quern20kbd_read_key_timeoutEv"));
    machine.resume();
    ASSERT_TRUE(machine.eventually("it ran on",
                                   [&] { return machine.monitor("info status").starts_with("VM status: running"); }));

    // Each key comes with the end of the console that proves its answer. The key x is answered
    // with the bell, and scan brings the prompt back. Backspace erases by going back, printing a
    // blank and going back again, so f09 becomes f06, which is VGA_80X34.
    const std::pair<std::string, std::string> dialogue[] = {
        {"x", "or wait 30 sec\n\a"},
        {"ret", prompt},
        {"s", ": s"},
        {"c", ": sc"},
        {"a", ": sca"},
        {"n", ": scan"},
        {"ret", prompt},
        {"f", ": f"},
        {"0", ": f0"},
        {"9", ": f09"},
        {"backspace", ": f09\b \b"},
        {"6", "\b6"},
    };
    for (const auto& step : dialogue) {
        machine.monitor("sendkey " + step.first + " 1");
        ASSERT_TRUE(machine.eventually("the answer to " + step.first,
                                       [&] { return machine.console().ends_with(step.second); }));
    }
    // Sent outside the loop, because the kernel's output follows it and the console is checked
    // once the machine has finished.
    machine.monitor("sendkey ret 1");
    ASSERT_TRUE(machine.finishes());
    EXPECT_THAT(machine.console(), ContainsRegex("0 F00   80x25      VGA   1 F01.* 317 1024x768x16  VESA"));
    EXPECT_THAT(machine.console(), HasSubstr("screen: text, 80x34 in mode 3\n"));
}

// The setup halts with interrupts on, so the processor is also seen in their handlers now and then.
testing::AssertionResult rests_in_setup_halt(emulator& machine) {
    // The hlt instruction is one byte long, and a halted processor's EIP points to the instruction
    // behind it.
    const u64 behind_hlt = setup_symbol("setup_halt") + 1;
    return machine.eventually("the setup halted", [&] {
        return testing::Value(machine.monitor("info registers"),
                              ContainsRegex("EIP=0*" + hex(behind_hlt).substr(2) + " .*HLT=1"));
    });
}

// The whole console is compared, so nothing but the refusal may appear there.
TEST(bios_boot, an_unfit_processor_is_refused_in_words) {
    const std::pair<const char*, std::string> cases[] = {
        {"486", "This kernel requires an x86-64 CPU, but only detected an i486 CPU.\n"},
        {"qemu64,-sse2", "This kernel requires the following features not present on the CPU:\nsse2 \n"},
    };
    const test_image image = make_test_image();
    for (const auto& [processor, reason] : cases) {
        SCOPED_TRACE(processor);
        emulator machine;
        command_words arguments = bios_arguments(machine, image);
        arguments.insert(arguments.end(), {"-cpu", processor});
        machine.start(arguments);
        ASSERT_TRUE(rests_in_setup_halt(machine));
        EXPECT_EQ(machine.console(), reason + "Unable to boot - please use a kernel appropriate for your CPU.\n");
    }
}

TEST(bios_boot, a_damaged_end_marker_halts_with_its_message) {
    test_image image = make_test_image();
    // Flips one bit; the symbol's value serves as the offset in the image file.
    image.file[setup_symbol("setup_end_marker")] ^= 1;
    emulator machine;
    machine.start(bios_arguments(machine, image));
    ASSERT_TRUE(rests_in_setup_halt(machine));
    EXPECT_THAT(screen_text(machine), HasSubstr("No setup signature found..."));
    // The setup halts before anything reaches the serial port, so the message is seen only on the
    // screen.
    EXPECT_EQ(machine.console(), "");
}

}  // namespace
}  // namespace quern
