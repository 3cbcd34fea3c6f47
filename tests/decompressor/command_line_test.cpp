/*
 * Table-driven tests run the command-line scanners on lines given by address or held by a fake
 * machine, then the early serial set-up that picks a port and speed from such lines. The serial
 * tests read the outcome from the fake UART's divisor and the machine's log of port accesses.
 */
#include "decompressor/command_line.h"

#include "decompressor/console.h"
#include "decompressor/early_serial.h"
#include "tests/support/fake_machine.h"

namespace quern {
namespace {

TEST(command_line, the_last_value_wins_and_is_cut_to_the_buffer) {
    // The length returned is that of the whole value, not of what fits: with size 2, "abc" still
    // gives 3 but stores "a" and a terminator. A missing key gives -1 and empties the buffer; a
    // null line gives -1 and leaves it alone.
    const struct {
        const char* line;
        int size;
        int length;
        const char* value;
    } cases[] = {
        {"key=longer\tkey=b", 8, 1, "b"}, {"key=a=b", 8, 3, "a=b"}, {"key=abc", 2, 3, "a"},
        {"key=abc", 0, 3, "old"},         {"key=a key=", 8, 0, ""}, {"key ke keyX=1 akey=2 KEY=3", 8, -1, ""},
        {"ke key=\xc3\xa9", 8, 2, "é"},   {"x\0 key=a", 8, -1, ""}, {nullptr, 8, -1, "old"},
    };
    for (const auto& [line, size, length, value] : cases) {
        SCOPED_TRACE(line);
        char buffer[8] = "old";
        EXPECT_EQ(scan_option_value(address_of(line), "key", buffer, size), length);
        EXPECT_STREQ(buffer, value);
    }
}

TEST(command_line, a_flag_is_the_first_whole_word) {
    // Positions count from 1, so that 0 can mean "not found": in "onx on on" the first whole word
    // is at offset 4, hence 5.
    const std::pair<const char*, int> cases[] = {
        {"on", 1}, {"onx on on", 5}, {"o on", 3}, {"\n on\t", 3}, {"non on=1", 0}, {"", 0}, {nullptr, -1},
    };
    for (const auto& [line, position] : cases) {
        SCOPED_TRACE(line);
        const fake_machine machine(line);
        EXPECT_EQ(find_option_flag("on"), position);
    }
}

// The line has no terminator, and ASan guards the byte behind the window.
TEST(command_line, a_scan_ends_with_the_window) {
    bytes window(0x10000, ' ');
    ASSERT_TRUE(is_aligned(address_of(window.data()), 16));
    put(window, window.size() - 9, bytes_of_text("on key=ab"));
    const u64 line = address_of(&window[8]);

    char buffer[8];
    EXPECT_EQ(scan_option_value(line, "key", buffer, sizeof buffer), 2);
    EXPECT_EQ(scan_option_flag(line, "on"), 65520);
    EXPECT_EQ(scan_option_flag(line, "key=ab"), 0);
}

TEST(early_serial, the_options_choose_port_and_speed) {
    constexpr u16 PRESENT_DIVISOR = 6;
    // The divisor is 115200 / speed, with 9600 (12) where no usable speed is given. "0X2f8" is not
    // taken as a port but as a speed of 760, which gives 151.
    const struct {
        const char* line;
        u16 port;
        u16 divisor;
    } cases[] = {
        {"earlyprintk=serial", 0x3f8, 12},
        {"earlyprintk=serial,0x1c200", 0xc200, 12},
        {"earlyprintk=serial,115200", 0x3f8, 1},
        {"earlyprintk=serial,ttyS1,57600", 0x2f8, 2},
        {"earlyprintk=serial,0x2e8,38400", 0x2e8, 3},
        {"earlyprintk=serial,0x0,115200", 0x3f8, 12},
        {"earlyprintk=serial,0x2f8,ttyS0", 0x2f8, 12},
        {"earlyprintk=serial,0X2f8", 0x3f8, 115200 / 760},
        {"earlyprintk=serialttyS1", 0x2f8, 12},
        {"earlyprintk=,ttyS1,0", 0x2f8, 12},
        {"earlyprintk=ttyS", 0x3f8, 12},
        {"earlyprintk=ttyS2,230400", 0x3f8, 0},
        {"earlyprintk=ttyS1 console=uart,io,0x3f8", 0x2f8, 12},
        {"earlyprintk=vga console=uart,io,0x2e8,38400n8", 0x2e8, 3},
        {"earlyprintk= console=uart8250,io,1016", 0x3f8, PRESENT_DIVISOR},
        {"console=uart,io,0x3f8,0", 0x3f8, 12},
        {"console=uart,io,0x2f8", 0x2f8, 12},  // whose divisor reads 0
        {"console=uart,io,0", 0, 0},
        {"earlyprintk=115200 console=ttyS0,115200", 0, 0},
        {nullptr, 0, 0},
    };
    for (const auto& [line, port, divisor] : cases) {
        SCOPED_TRACE(line);
        fake_machine machine(line);
        machine.uart(0x3f8).divisor = PRESENT_DIVISOR;
        early_port_io_table = {pio_read8, pio_write8, pio_write16};
        early_console_setup();
        EXPECT_EQ(static_cast<u16>(serial_port_base), port);
        EXPECT_EQ(machine.uart(port).divisor, divisor);
        EXPECT_EQ(machine.port_log.empty(), port == 0);
    }
}

TEST(early_serial, the_port_is_programmed_in_order) {
    fake_machine machine;
    machine.open_console();
    serial_port_setup(0x2f8, 300);
    constexpr auto in = port_access::in, out = port_access::out;
    // 115200 / 300 = 384 = 0x180, sent as 0x80 and then 0x01. The top bit of 0x2fb must be set
    // around these two writes, as it turns 0x2f8 and 0x2f9 into the divisor's halves.
    const std::vector<port_access> expected = {
        {out, 0x2fb, 0x03}, {out, 0x2f9, 0x00}, {out, 0x2fa, 0x00}, {out, 0x2fc, 0x03}, {in, 0x2fb, 0x03},
        {out, 0x2fb, 0x83}, {out, 0x2f8, 0x80}, {out, 0x2f9, 0x01}, {out, 0x2fb, 0x03},
    };
    EXPECT_EQ(machine.port_log, expected);
}

}  // namespace
}  // namespace quern
