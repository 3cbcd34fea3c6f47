/*
 * Text written through the console is checked on its two outputs, the fake UART and a text screen
 * in the fake machine's low memory, along with the port accesses it causes. The output has to be
 * opened first, by open_console or by filling the port table and calling use_text_screen. With
 * neither in place, a fatal error must still reach the halt, which the fake machine turns into an
 * exception.
 */
#include "decompressor/console.h"

#include "lib/pc.h"
#include "tests/support/fake_machine.h"

namespace quern {
namespace {

TEST(console, the_serial_port_gets_carriage_returns_and_numbers_in_any_base) {
    fake_machine machine;
    machine.open_console();
    console_write_fact("a\nb: 0x", 0x1234);
    console_write_decimal(0);
    // Width is a minimum that zeros fill up: 35 in base 36 is "z" and becomes "00z", and the 64
    // binary ones below get 15 zeros to reach 79.
    console_write_number(35, 36, 3);
    console_write_number(UINT64_MAX, 2, 79);
    EXPECT_EQ(machine.uart(0x3f8).sent,
              "a\r\nb: 0x0000000000001234\r\n000z" + std::string(15, '0') + std::string(64, '1'));
}

TEST(console, a_stuck_serial_port_does_not_stop_the_boot) {
    fake_machine machine;
    machine.open_console();
    machine.uart(0x3f8).stuck = true;
    console_write("x");
    EXPECT_EQ(machine.console(), "x");
    // The wait for the port gives up after 0xffff status reads, and the one further access is the
    // character, sent all the same.
    EXPECT_EQ(machine.port_log.size(), 0xffff + 1);
}

TEST(console, the_screen_wraps_and_scrolls_and_keeps_its_attributes) {
    const struct {
        const char* name;
        u8 mode, x, y;
        const char* text;
        const char *characters, *attributes;
        u8 final_x, final_y;
    } cases[] = {
        {"a line feed", 3, 1, 0, "X\n\t", "aXc\tefghi#", "123456789#", 1, 1},
        {"the last cell", 3, 2, 2, "X", "defghX   #", "456789789#", 0, 2},
        {"monochrome", 7, 0, 2, "\nX", "defghiX  #", "456789789#", 1, 2},
        {"no text", 3, 2, 1, "", "abcdefghi#", "123456789#", 2, 1},
        {"a cursor off the screen", 3, 1, 200, "X", "abcdefgXi#", "123456789#", 2, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fake_machine machine;
        screen_info& screen = machine.zero_page.screen_info;
        screen = {
            .orig_x = row.x, .orig_y = row.y, .orig_video_mode = row.mode, .orig_video_cols = 3, .orig_video_lines = 3};
        const u32 memory = row.mode == 7 ? 0xb0000 : 0xb8000;
        // Letters are characters and digits their attributes, nine cells for the 3 by 3 screen.
        // The tenth, "##", lies just behind it and shows whether scrolling runs too far. A scroll
        // moves both halves of a cell up but blanks just the characters of the last row, so its
        // attributes stay 789.
        put(machine.low_memory, memory, bytes_of_text("a1b2c3d4e5f6g7h8i9##"));
        early_port_io_table = {pio_read8, pio_write8, pio_write16};
        use_text_screen(screen);
        console_write(row.text);

        std::string characters, attributes;
        for (const text_cell& cell : machine.low<text_cell[10]>(memory)) {
            characters += cell.character;
            attributes += static_cast<char>(cell.attribute);
        }
        EXPECT_EQ(characters, row.characters);
        EXPECT_EQ(attributes, row.attributes);
        EXPECT_EQ(std::pair(screen.orig_x, screen.orig_y), std::pair(row.final_x, row.final_y));

        const u16 index = row.mode == 7 ? 0x3b4 : 0x3d4, data = index + 1;
        // The cell number is at most 8 here, so the high register gets 0. It is programmed even
        // when the text is empty.
        const auto position = static_cast<u16>(3 * row.final_y + row.final_x);
        constexpr auto out = port_access::out;
        EXPECT_EQ(
            machine.port_log,
            (std::vector<port_access>{{out, index, 0x0e}, {out, data, 0}, {out, index, 0x0f}, {out, data, position}}));
    }
}

TEST(console, a_cursor_far_down_the_screen_needs_both_registers) {
    fake_machine machine;
    machine.zero_page.screen_info = {.orig_y = 24, .orig_video_cols = 80, .orig_video_lines = 25};
    early_port_io_table = {pio_read8, pio_write8, pio_write16};
    use_text_screen(machine.zero_page.screen_info);
    console_write("X");
    constexpr auto out = port_access::out;
    // One character on row 24 leaves the cursor at 24 * 80 + 1 = 1921 = 0x781, split into 0x07 and
    // 0x81.
    EXPECT_EQ(machine.port_log, (std::vector<port_access>{
                                    {out, 0x3d4, 0x0e}, {out, 0x3d5, 0x07}, {out, 0x3d4, 0x0f}, {out, 0x3d5, 0x81}}));
}

// The port table is empty here, as on the UEFI road.
TEST(console, without_a_device_a_fatal_error_just_halts) {
    fake_machine machine;
    // No line count is given, so there are no rows to write to, and low memory must stay all zero.
    use_text_screen({.orig_video_cols = 80});
    EXPECT_THROW(fatal_error("unheard"), machine_halted);
    EXPECT_EQ(machine.low_memory, bytes(machine.low_memory.size()));
}

}  // namespace
}  // namespace quern
