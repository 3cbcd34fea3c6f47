// Setting the mode that the loader asks for, on each kind of adapter.
#include "tests/setup/scripted_pc.h"

namespace quern {
namespace {

using testing::IsEmpty;
using testing::StartsWith;

// All that changes the adapter's state but the cursor's position.
constexpr char PROGRAMMING[] = "int 10 eax=(.|..|100|11..|12.. ebx=[23].|4f0[28a])( |$)|out 3";

// Takes the first list by value and extends that copy, so the shared pieces below can be used in
// many sums.
event_list operator+(event_list first, const event_list& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::string text_size(const scripted_pc& pc) {
    // The size is read from what the kernel will be told and not from the BIOS, since the two can
    // differ.
    const screen_info screen = pc.zero_page().screen_info;
    return std::to_string(screen.orig_video_cols) + "x" + std::to_string(screen.orig_video_lines);
}

void add_more_modes(scripted_bios& bios) {
    bios.plain_modes[0x14] = {132, 25};
    bios.plain_modes[0x15] = {40, 12};
    // Mode 0x109 can be set, 0x10a is described by the BIOS but refused when it is set, 0x10b
    // lacks the linear frame buffer because bit 7 of its attributes is cleared, and 0x112 is
    // complete.
    bios.vesa_modes = {{0x109, bios.TEXT, 132, 43, 4},
                       {0x10a, bios.TEXT, 132, 50, 4, 0, 1, false},
                       {0x10b, scripted_bios::FRAME_BUFFER & 0x7f, 640, 480, 16},
                       {0x112, bios.FRAME_BUFFER, 640, 480, 16}};
}

// The expected events are put together from pieces, each for one step: set mode 3, choose the scan
// lines, load a font, and set where the visible picture ends. The rows follow from lines and font
// height: 400 / 8 is 50, 350 / 8 is 43, 400 / 14 is 28, 480 / 16 is 30 and 476 / 14 is 34.
TEST(setup_video, each_request_programs_its_mode) {
    const event_list mode_3 = {"int 10 eax=3"};
    // The second call shows ebx=30 only because the register still holds the value of the first
    // one; the mode set does not use it.
    const event_list lines_350 = {"int 10 eax=1201 ebx=30", "int 10 eax=3 ebx=30"};
    const event_list font_8 = {"int 10 eax=1112", "int 10 eax=1200 ebx=20", "int 10 eax=1201 ebx=34",
                               "int 10 eax=100 ebx=34 ecx=607"};
    const event_list font_14 = {"int 10 eax=1111", "int 10 eax=1201 ebx=34", "int 10 eax=100 ebx=34 ecx=b0c"};
    // Each number is a value followed by the two digits of its register. The first write clears
    // the top bit of register 0x11, which protects registers 0 to 7, so it has to come before the
    // writes to 06 and 07. The last one keeps bit 0 of the 0x67 read before, on which the CRTC's
    // address depends.
    const event_list lines_480 = {"out 3d4 c11",  "out 3d4 b06",  "out 3d4 3e07", "out 3d4 ea10",
                                  "out 3d4 df12", "out 3d4 e715", "out 3d4 416",  "out 3c2 e7"};
    const event_list end_480 = {"out 3d4 3e07", "out 3d4 df12"};
    // Registers 07 and 12 together hold the last visible line: 0x1db is 475, thus 476 lines, just
    // enough for 34 rows of 14.
    const event_list end_476 = {"out 3d4 3e07", "out 3d4 db12"};
    // Registers 11 and 07 are selected and read before they are written: 0x8e becomes 0x0e to lift
    // the protection. The last line goes to 12 with its low eight bits, and to 07 with bit 8 as
    // bit 1 and bit 9 as bit 6. For 400 lines it is 399, or 0x18f, which gives 8f and turns 0x5d
    // into 0x1f. For 960 lines it is 0x3bf, which gives bf and 0x5f.
    const auto recalculated = [](const std::string& low, const std::string& overflow) {
        return event_list{"out 3d4 11", "out 3d4 e11", "out 3d4 " + low + "12", "out 3d4 7",
                          "out 3d4 " + overflow + "07"};
    };
    // A request is a menu position, a mode's number, or a size with the rows in the high byte:
    // 0x2b84 is 43 rows and 132 columns. Its top bit asks for the visible height to be worked out
    // again from rows and font height, as in 12 * 16 = 192 lines.
    const struct {
        u16 request;
        const char* size;
        event_list programming;
    } cases[] = {
        {VID_MODE_CURRENT, "80x25", {}},
        {VID_MODE_NORMAL, "80x25", mode_3},
        {VID_MODE_EXT, "80x50", mode_3 + font_8},
        {0x0f02, "80x43", mode_3 + lines_350 + font_8},
        {0x0f03, "80x28", mode_3 + font_14},
        {0x0f05, "80x30", mode_3 + lines_480 + end_480},
        {0x0f06, "80x34", mode_3 + lines_480 + font_14 + end_476},
        {0x0f07, "80x60", mode_3 + lines_480 + font_8 + end_480},
        {0x0003, "80x28", mode_3 + font_14},              // by its place in the menu
        {0x2b84, "132x43", {"int 10 eax=4f02 ebx=109"}},  // by its size
        {0x0114, "132x25", {"int 10 eax=14"}},
        {0x8f01, "80x50", mode_3 + font_8 + recalculated("8f", "1f")},  // 400 lines
        // The BIOS knows nothing of the 480 lines, and still counts 25 rows.
        {0x8f05, "80x30", mode_3 + lines_480 + end_480 + recalculated("df", "1f")},
        {0x8115, "40x12", event_list{"int 10 eax=15"} + recalculated("bf", "1d")},  // 192 lines
        {0x8116, "80x60", event_list{"int 10 eax=16"} + recalculated("bf", "5f")},  // 960 lines
    };
    for (const auto& [request, size, programming] : cases) {
        SCOPED_TRACE(request);
        scripted_pc pc;
        add_more_modes(pc.bios);
        pc.bios.plain_modes[0x16] = {80, 60};
        pc.header.vid_mode = request;
        ASSERT_TRUE(pc.boots());
        EXPECT_EQ(pc.events_like(PROGRAMMING), programming);
        EXPECT_EQ(text_size(pc), size);
        // The kernel gets the request as the loader gave it, including the top bit.
        EXPECT_EQ(u16{pc.zero_page().hdr.vid_mode}, request);
        // An empty console means that there was neither a complaint nor a menu.
        EXPECT_EQ(pc.console(), "");
    }
}

// Where the programming is empty, the request is turned down before any mode is set. The other two
// are tried: the VESA call fails, and for 0x17f the BIOS ends up in mode 1, so the setup goes back
// to mode 3 before it shows the menu.
TEST(setup_video, a_request_that_cannot_be_met_leads_to_the_menu) {
    const struct {
        u16 request;
        const char* shown;
        event_list programming;
    } cases[] = {
        {0x8f04, "8f04", {}},
        {0x0180, "180", {}},
        {0x0400, "400", {}},
        {0x03ff, "3ff", {}},                                 // unknown to the BIOS
        {0x030b, "30b", {}},                                 // no linear frame buffer
        {0x830a, "830a", {"int 10 eax=4f02 ebx=10a"}},       // listed, yet refused
        {0x017f, "17f", {"int 10 eax=7f", "int 10 eax=3"}},  // the BIOS sets another mode
    };
    for (const auto& [request, shown, programming] : cases) {
        SCOPED_TRACE(shown);
        scripted_pc pc;
        add_more_modes(pc.bios);
        pc.bios.fallback_mode = 1;
        // The space answers the menu's first prompt, so the boot goes on with the current mode,
        // and this is what the zero page records in place of the bad request.
        pc.bios.keys = " ";
        pc.header.vid_mode = request;
        ASSERT_TRUE(pc.boots());
        EXPECT_THAT(pc.console(), StartsWith("Undefined video mode number: " + std::string(shown) + "\nPress <ENTER>"));
        EXPECT_EQ(pc.events_like(PROGRAMMING), programming);
        EXPECT_EQ(u16{pc.zero_page().hdr.vid_mode}, VID_MODE_CURRENT);
    }
}

// An EGA has 350 lines, so the 8-line font gives 43 rows instead of 50. A CGA has no such mode and
// gets the complaint. It also does not know the query for EGA data, so BL keeps the 0x10 that the
// setup had put there to ask.
TEST(setup_video, older_adapters_have_fewer_modes) {
    const struct {
        decltype(scripted_bios::adapter) adapter;
        const char* size;
        u16 ega_bx;
        const char* complaint;
    } cases[] = {
        {scripted_bios::ega, "80x43", 0x03, ""},
        {scripted_bios::cga, "80x25", 0x10, "Undefined video mode number: fffe"},
    };
    for (const auto& [adapter, size, ega_bx, complaint] : cases) {
        SCOPED_TRACE(size);
        scripted_pc pc;
        pc.bios.adapter = adapter;
        pc.bios.set_mode(3);
        pc.bios.keys = " ";
        pc.header.vid_mode = VID_MODE_EXT;
        ASSERT_TRUE(pc.boots());
        EXPECT_EQ(text_size(pc), size);
        EXPECT_EQ(u16{pc.zero_page().screen_info.orig_video_ega_bx}, ega_bx);
        EXPECT_EQ(pc.zero_page().screen_info.orig_video_isVGA, 0);
        // Without a complaint the console is empty, find() returns npos, and the whole empty text
        // is compared.
        EXPECT_EQ(pc.console().substr(0, pc.console().find('\n')), complaint);
    }
}

TEST(setup_video, a_monochrome_screen_stays_monochrome) {
    scripted_pc pc;
    pc.bios.set_mode(7);
    // Bit 0 is clear, which puts the CRTC at 0x3b4 instead of 0x3d4.
    pc.misc_output = 0x66;
    pc.cpu.memory[0xb0000] = 'Q';
    pc.header.vid_mode = 0x0f05;
    ASSERT_TRUE(pc.boots());
    EXPECT_EQ(pc.zero_page().screen_info.orig_video_mode, 7);
    EXPECT_EQ(pc.cpu.memory[0xb0000], 'Q');
    // Seven writes set up the 480 lines and two more set the visible end. The next check also
    // proves that nothing went to 0x3d4 and that bit 0 stays clear in the value for 0x3c2.
    EXPECT_EQ(pc.events_like("out 3b4").size(), 9);
    EXPECT_EQ(pc.events_like("out 3[cd]"), event_list{"out 3c2 e6"});
}

TEST(setup_video, the_top_bit_is_no_part_of_a_modes_number) {
    scripted_pc pc;
    add_more_modes(pc.bios);
    // Bit 7 of a BIOS mode number only says that the screen was not cleared. Mode 0x14 with this
    // bit reads 0x94, and the bit must be gone from what the kernel sees.
    pc.bios.reports_kept_screen = true;
    pc.header.vid_mode = 0x0114;
    ASSERT_TRUE(pc.boots());
    EXPECT_EQ(pc.zero_page().screen_info.orig_video_mode, 0x14);
}

TEST(setup_video, a_hidden_cursor_is_noted) {
    for (const auto& [shape, flags] : {std::pair<u16, u8>{0x2607, 1}, {0x0706, 1}, {0x4707, 0}}) {
        scripted_pc pc;
        pc.bios.cursor.shape = shape;
        ASSERT_TRUE(pc.boots());
        EXPECT_EQ(pc.zero_page().screen_info.flags, flags) << shape;
    }
}

// The three cases keep the size, enlarge the screen and shrink it. On the small one the cursor at
// 70, 20 would be outside, so it moves to the last column and row, 39 and 11.
TEST(setup_video, the_text_survives_a_change_of_mode) {
    const struct {
        u16 request;
        u32 columns, rows;
        u8 cursor_column, cursor_row;
    } cases[] = {{0x0f00, 80, 25, 70, 20}, {0x0309, 132, 43, 70, 20}, {0x0115, 40, 12, 39, 11}};
    // Each cell gets a value of its own, with the row in the high byte and the column in the low
    // one, so a line that is copied with the wrong width is noticed.
    const auto old_cell = [](u32 column, u32 row) { return static_cast<u16>(0x8000 | row << 8 | column); };
    for (const auto& [request, columns, rows, cursor_column, cursor_row] : cases) {
        SCOPED_TRACE(request);
        scripted_pc pc;
        add_more_modes(pc.bios);
        const u32 screen = pc.bios.text_memory();
        for (u32 i = 0; i < 80 * 25; ++i) put(pc.cpu.memory, screen + 2 * i, bytes_of(old_cell(i % 80, i / 80)));
        pc.bios.cursor = {.column = 70, .row = 20};
        pc.header.vid_mode = request;
        ASSERT_TRUE(pc.boots());

        for (u32 i = 0; i < columns * rows; ++i) {
            const u32 column = i % columns, row = i / columns;
            // What the old screen did not cover must be filled with 0x0720, a space in light grey
            // on black.
            ASSERT_EQ(pc.cpu.read<u16>(screen + 2 * i), column < 80 && row < 25 ? old_cell(column, row) : 0x0720) << i;
        }
        // The cell right behind the new screen still holds what the mode set left there, so
        // nothing is written past the end.
        EXPECT_EQ(pc.cpu.read<u16>(screen + 2 * columns * rows), pc.bios.FRESH_CELL);
        EXPECT_EQ(pc.zero_page().screen_info.orig_x, cursor_column);
        EXPECT_EQ(pc.zero_page().screen_info.orig_y, cursor_row);
    }
}

TEST(setup_video, the_text_is_saved_only_with_room_to_spare) {
    // The text takes 80 * 25 * 2 = 4000 bytes, and 512 more must stay free: 4512 in all. One byte
    // less must already prevent the saving. A negative room puts the heap's end before its start,
    // which has to count as no room and not as a huge unsigned number.
    constexpr int needed = 80 * 25 * 2 + 512;
    for (const int room : {needed, needed - 1, -0x100}) {
        SCOPED_TRACE(room);
        scripted_pc pc;
        pc.header.heap_end_ptr = static_cast<u16>(setup_symbol("setup_variables_end") + room - SECTOR_SIZE);
        pc.cpu.memory[pc.bios.text_memory()] = 'Q';
        ASSERT_TRUE(pc.boots());
        EXPECT_EQ(pc.cpu.memory[pc.bios.text_memory()], room == needed ? 'Q' : low_byte(pc.bios.FRESH_CELL));
    }
}

// Request 0x0312 is VESA mode 0x112. The setup adds bit 14 to ask for the linear frame buffer,
// which makes 4112.
TEST(setup_video, a_frame_buffer_is_described_to_the_kernel) {
    scripted_pc pc;
    add_more_modes(pc.bios);
    pc.bios.cursor = {.column = 7, .row = 11};
    pc.header.vid_mode = 0x0312;
    ASSERT_TRUE(pc.boots());
    EXPECT_EQ(pc.events_like(PROGRAMMING), (event_list{"int 10 eax=4f02 ebx=4112", "int 10 eax=4f0a"}));
    // A graphics mode has no text cursor to put back. The old position is still reported in orig_x
    // and orig_y.
    EXPECT_THAT(pc.events_like("int 10 eax=200"), IsEmpty());

    // The text fields still describe mode 3 with 80x25, as it was before the change. A line takes
    // 640 * 2 = 1280 bytes, and the 256 counts blocks of 64 KiB, which is 16 MiB.
    const screen_info expected = {.orig_x = 7,
                                  .orig_y = 11,
                                  .ext_mem_k = pc.bios.EXTENDED_KIB,
                                  .orig_video_mode = 3,
                                  .orig_video_cols = 80,
                                  .orig_video_ega_bx = 3,
                                  .orig_video_lines = 25,
                                  .orig_video_isVGA = 0x23,
                                  .orig_video_points = 16,
                                  .lfb_width = 640,
                                  .lfb_height = 480,
                                  .lfb_depth = 16,
                                  .lfb_base = 0xfd000000,
                                  .lfb_size = 256,
                                  .lfb_linelength = 1280,
                                  .red_size = 5,
                                  .red_pos = 11,
                                  .green_size = 6,
                                  .green_pos = 5,
                                  .blue_size = 4,
                                  .blue_pos = 1,
                                  .rsvd_size = 2,
                                  .rsvd_pos = 16,
                                  .vesapm_seg = 0xc000,
                                  .vesapm_off = 0x4321,
                                  .pages = 3,
                                  .vesa_attributes = pc.bios.FRAME_BUFFER};
    const screen_info found = pc.zero_page().screen_info;
    // Comparing byte by byte also covers the fields not named above, which must be 0. A failure
    // shows the offset in hexadecimal.
    for (usize i = 0; i < sizeof found; ++i) EXPECT_EQ(bytes_of(found)[i], bytes_of(expected)[i]) << std::hex << i;
}

// A DAC that cannot switch stays at 6 bits a colour and is not asked. One that can is asked for 8
// bits, ebx=800, but what counts is the BIOS's answer: 6 if it grants nothing, and 7 if it grants
// 7.
TEST(setup_video, a_palette_mode_is_described_by_its_dac) {
    const struct {
        bool switchable;
        std::optional<u8> granted;
        u8 width;
    } cases[] = {{false, 8, 6}, {true, {}, 6}, {true, 7, 7}};
    for (const auto& [switchable, granted, width] : cases) {
        // The sum gives each case its own trace: 6, 7 and 8.
        SCOPED_TRACE(switchable + width);
        scripted_pc pc;
        // With two planes it is not listed, but it can be asked for.
        pc.bios.vesa_modes = {{0x105, pc.bios.FRAME_BUFFER, 1024, 768, 8, 4, 2}};
        pc.bios.dac_is_switchable = switchable;
        pc.bios.dac_width = granted;
        pc.bios.has_protected_mode_interface = false;
        pc.header.vid_mode = 0x0305;
        ASSERT_TRUE(pc.boots());

        const screen_info screen = pc.zero_page().screen_info;
        // The bool counts as 0 or 1, the number of calls expected.
        EXPECT_EQ(pc.events_like("int 10 eax=4f08 ebx=800$").size(), switchable);
        // The eight bytes from red_size on are pairs of size and position for red, green, blue and
        // the reserved part. In a palette mode all positions are 0.
        EXPECT_THAT((load<std::array<u8, 8>>(&screen.red_size)),
                    testing::ElementsAre(width, 0, width, 0, width, 0, width, 0));
        // The BIOS offers no protected-mode interface here, so both halves of its address must be
        // 0, and the OR checks them together.
        EXPECT_EQ(screen.vesapm_seg | screen.vesapm_off, 0);
    }
}

}  // namespace
}  // namespace quern
