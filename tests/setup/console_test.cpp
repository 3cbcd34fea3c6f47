// The setup's console and what the command line does to it.
#include "tests/setup/scripted_pc.h"

namespace quern {
namespace {

using testing::ElementsAre;

constexpr char DEBUG_LINE[] = "early console in setup code\r\n";

TEST(setup_console, the_serial_port_that_is_asked_for_gets_a_copy) {
    // The divisor is 115200 over the rate: 1 for 115200, and 12, meaning 9600, where earlyprintk
    // names no rate. The console= form without a rate keeps what the port already has, which is
    // why 3 is set beforehand. The word debu must not hide the debug behind it.
    const struct {
        const char* line;
        u16 port, divisor;
    } cases[] = {
        {"debu debug earlyprintk=ttyS1,115200", 0x2f8, 1},
        {"earlyprintk=ttyS debug", 0x3f8, 12},
        {"console=uart8250,io,0x3f8 debug", 0x3f8, 3},
    };
    for (const auto& [line, port, divisor] : cases) {
        SCOPED_TRACE(line);
        scripted_pc pc;
        pc.set_command_line(line, 0x30008);
        pc.uarts[port].divisor = 3;
        ASSERT_TRUE(pc.boots());
        EXPECT_EQ(pc.bios.teletype, DEBUG_LINE);
        EXPECT_EQ(pc.uarts[port].sent, DEBUG_LINE);
        EXPECT_EQ(pc.uarts[port].divisor, divisor);
    }
}

TEST(setup_console, each_byte_goes_to_the_teletype_first) {
    scripted_pc pc;
    pc.set_command_line("earlyprintk=serial debug");
    ASSERT_TRUE(pc.boots());
    // The pattern picks just the carriage return and the line feed out of the debug line, which is
    // enough to show the order of the two outputs for each byte.
    EXPECT_THAT(pc.events_like("int 10 eax=e0|out 3f8 [ad]$"),
                ElementsAre("int 10 eax=e0d ebx=7 ecx=1", "out 3f8 d", "int 10 eax=e0a ebx=7 ecx=1", "out 3f8 a"));
}

TEST(setup_console, only_what_one_segment_can_reach_of_the_line_counts) {
    const std::string words = "earlyprintk=serial debug";
    // From 0x30008 a segment reaches 0xfff8 bytes, up to 0x3ffff. A text of 0xfff7 bytes leaves
    // that last byte for the terminator. One byte more puts the final g there, and debug, no
    // longer seen to end, does not count. The pointer 0x130000 would find the words at 0x30000 if
    // its upper bits were dropped.
    const struct {
        const char* name;
        u32 pointer, text_address;
        usize blanks;
        bool serial, debug;
    } cases[] = {
        {"no line", 0, 0, 0, false, false},
        {"beyond the first megabyte", 0x130000, 0x30000, 0, false, false},
        {"just inside the window", 0x30008, 0x30008, 0xfff7 - words.size(), true, true},
        {"up to its last byte", 0x30008, 0x30008, 0xfff8 - words.size(), true, false},
    };
    for (const auto& [name, pointer, text_address, blanks, serial, debug] : cases) {
        SCOPED_TRACE(name);
        scripted_pc pc;
        pc.set_command_line(std::string(blanks, ' ') + words, text_address);
        // Set after the text is placed, so that the row's own pointer is the one the setup sees.
        pc.header.cmd_line_ptr = pointer;
        ASSERT_TRUE(pc.boots());
        EXPECT_EQ(!pc.events_like("out 3f").empty(), serial);
        EXPECT_EQ(pc.bios.teletype, debug ? DEBUG_LINE : "");
    }
}

}  // namespace
}  // namespace quern
