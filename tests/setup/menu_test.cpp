// The menu of video modes, and through it the lists that the drivers build.
#include "tests/setup/scripted_pc.h"

namespace quern {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using namespace std::string_literals;

const std::string FIRST_PROMPT = "Press <ENTER> to see video modes available, <SPACE> to continue, or wait 30 sec\n";
const std::string HEADING = "Mode: Resolution:  Type: ";
const std::string PROMPT = "Enter a video mode or \"scan\" to scan for additional modes: ";
const std::string LAST_VGA_LINE = "6 F07   80x60      VGA   \n";

// Returns what the user saw behind the first prompt.
std::string run_menu(scripted_pc& pc, const std::string& keys) {
    // The mode is set here, before the boot, because boots() copies the header into the image when
    // it starts.
    pc.header.vid_mode = VID_MODE_ASK;
    pc.bios.keys = keys;
    EXPECT_TRUE(pc.boots());
    // A key left over would mean that the menu ended before it had read the whole script.
    EXPECT_EQ(pc.bios.keys, "");
    EXPECT_THAT(pc.console(), testing::StartsWith(FIRST_PROMPT));
    return pc.console().substr(FIRST_PROMPT.size());
}

// The numbers run up from 0x100 and show up in the list 0x200 higher, so the twelfth mode, 0x10b,
// is listed as 30B. All are 640x480 with 8 bits a pixel, and the memory model 4 stands for packed
// pixels, which makes them usable.
void add_vesa_modes(scripted_bios& bios, u16 count) {
    for (u16 i = 0; i < count; ++i) {
        bios.vesa_modes.push_back({static_cast<u16>(0x100 + i), bios.FRAME_BUFFER, 640, 480, 8, 4});
    }
}

// No key at all costs the full 30 seconds. A space ends the wait at once, and so does a key whose
// character is 0. Any other key only beeps and waits on, so "xy " beeps twice before the space is
// taken, and a lone "x" beeps once and then runs into the timeout.
TEST(setup_menu, the_first_prompt_waits_30_seconds_for_a_fresh_key) {
    const struct {
        // This is a std::string because one case holds a NUL, at which a C string would end.
        std::string keys;
        const char* answer;
        int seconds;
    } cases[] = {{"", "", 30}, {" ", "", 0}, {"\0"s, "", 0}, {"xy ", "\a\a", 0}, {"x", "\a", 30}};
    for (const auto& [keys, answer, seconds] : cases) {
        SCOPED_TRACE(keys);
        scripted_pc pc;
        // These keys lie in the buffer before the prompt appears. If they were not thrown away,
        // the first Enter would open the menu and the 1 would choose the 80x50 mode, so both the
        // output and the recorded mode would differ.
        pc.bios.typed_ahead = "\r1\r";
        EXPECT_EQ(run_menu(pc, keys), answer);
        EXPECT_EQ(pc.bios.seconds_passed, seconds);
        EXPECT_EQ(u16{pc.zero_page().hdr.vid_mode}, VID_MODE_CURRENT);
    }
}

// A single character is a position in the list: g is 16, the tenth VESA mode after the seven fixed
// entries. The input stops at four characters, so the 9 behind 0F03 is dropped, and a backspace on
// an empty line does nothing. Characters that are no letter or digit are ignored without an echo,
// among them the neighbours of both alphabets in ASCII and an A with its top bit set. With gf05
// the g adds 16 * 0x1000, which is 0x10000 and falls out of the 16 bits.
TEST(setup_menu, the_input_is_edited_and_read_as_a_request) {
    const struct {
        const char* typed;
        const char* echo;
        u16 request;
        u8 rows;
    } cases[] = {
        {"", "", VID_MODE_CURRENT, 25},
        {"1", "1", 1, 50},
        {"g", "g", 16, 25},
        {"\b0F039", "0F03", 0x0f03, 28},
        {"f-0 7\b@[`{\xc1"
         "2",
         "f07\b \b2", 0x0f02, 43},
        {"gf05", "gf05", 0x0f05, 30},  // what does not fit 16 bits is lost
    };
    for (const auto& [typed, echo, request, rows] : cases) {
        SCOPED_TRACE(typed);
        scripted_pc pc;
        add_vesa_modes(pc.bios, 10);
        // The first Enter answers the prompt and opens the menu, and the last one ends the input.
        // An erased character echoes as backspace, space, backspace, which stays visible here
        // because console() drops only the carriage returns.
        EXPECT_THAT(run_menu(pc, "\r"s + typed + "\r"), EndsWith(PROMPT + echo + "\n"));
        EXPECT_EQ(u16{pc.zero_page().hdr.vid_mode}, request);
        EXPECT_EQ(pc.zero_page().screen_info.orig_video_lines, rows);
    }
}

// A VESA number is listed 0x200 higher, so 0x118 becomes 318. A mode that is left out takes no
// position, which is why the 8 typed here means 3FF, the second usable VESA mode, and not the
// ninth one that the BIOS names.
TEST(setup_menu, lists_the_usable_modes_and_counts_positions_by_them) {
    scripted_pc pc;
    const u16 text = pc.bios.TEXT, pixels = pc.bios.FRAME_BUFFER;
    pc.bios.vesa_modes = {
        {0x100, 0},                            // the BIOS will not describe it
        {0x101, text & ~0x04, 80, 60},         // no teletype
        {0x102, pixels & ~0x08, 800, 600, 8},  // no colour
        {0x103, pixels, 800, 600, 4, 3},       // planar
        {0x104, pixels, 800, 600, 8, 4, 2},    // two planes
        {0x105, text, 0, 25},                  // no size
        {0x200, pixels, 800, 600, 8},          // no id for it
        {0x118, pixels, 1024, 768, 32},
        {0x1ff, text, 132, 60, 4},
    };
    EXPECT_EQ(run_menu(pc, "\r8\r"), HEADING + "\n" +
                                         "0 F00   80x25      VGA   \n"
                                         "1 F01   80x50      VGA   \n"
                                         "2 F02   80x43      VGA   \n"
                                         "3 F03   80x28      VGA   \n"
                                         "4 F05   80x30      VGA   \n"
                                         "5 F06   80x34      VGA   \n"
                                         "6 F07   80x60      VGA   \n"
                                         "7 318 1024x768x32  VESA  \n"
                                         "8 3FF  132x60      VESA  \n" +
                                         PROMPT + "8\n");
    // The BIOS must get its own number back, 1ff and not 3FF, and must be asked only once.
    EXPECT_EQ(pc.events_like("int 10 eax=4f02"), event_list{"int 10 eax=4f02 ebx=1ff"});
}

// With the seven fixed entries, 12 VESA modes make 19 lines and still fit one column, while 13
// make 20 and switch to three. The last row then holds only two entries, since 20 is 6 * 3 + 2.
// With 32 there are 39 entries: z is position 35, so the last three have no key left and show a
// blank, and can be asked for only by number.
TEST(setup_menu, a_long_list_takes_three_columns_and_runs_out_of_letters) {
    const struct {
        u16 vesa_modes;
        std::string heading;
        const char* ending;
    } cases[] = {
        {12, HEADING, "\ni 30B  640x480x8   VESA  \n"},
        {13, HEADING + HEADING + HEADING, "\ni 30B  640x480x8   VESA  j 30C  640x480x8   VESA  \n"},
        {32, HEADING + HEADING + HEADING,
         "z 31C  640x480x8   VESA  \n  31D  640x480x8   VESA    31E  640x480x8   VESA    31F  640x480x8   VESA  \n"},
    };
    for (const auto& [vesa_modes, heading, ending] : cases) {
        SCOPED_TRACE(vesa_modes);
        scripted_pc pc;
        add_vesa_modes(pc.bios, vesa_modes);
        // The second Enter is an empty input, which leaves the menu without choosing a mode.
        EXPECT_THAT(run_menu(pc, "\r\r"), AllOf(testing::StartsWith(heading + "\n"), EndsWith(ending + PROMPT + "\n")));
    }
}

// Version 1.2 is the oldest that counts. The signature must match as well: a version of 3.0 does
// not make up for a wrong one.
TEST(setup_menu, an_old_or_unsigned_vesa_bios_is_not_listed) {
    const struct {
        u32 signature;
        u16 version;
        bool listed;
    } cases[] = {
        {signature("VESA"), 0x0102, true}, {signature("VESA"), 0x0101, false}, {signature("VBE2"), 0x0300, false}};
    for (const auto& [mark, version, listed] : cases) {
        scripted_pc pc;
        add_vesa_modes(pc.bios, 1);
        pc.bios.vesa_signature = mark;
        pc.bios.vesa_version = version;
        EXPECT_EQ(run_menu(pc, "\r\r").find("VESA") != std::string::npos, listed) << version;
    }
}

// The three modes of 80x30 each read back one register that rules them out: the attribute control,
// the graphics miscellaneous or the low byte of the cursor's address. BIOS modes are listed 0x100
// higher, so 0x14 becomes 114 and 0x7f becomes 17F.
TEST(setup_menu, scan_finds_the_adapters_own_text_modes_once) {
    scripted_pc pc;
    pc.bios.plain_modes.insert({{0x13, {40, 25}},
                                {0x14, {132, 25}},
                                {0x20, {.columns = 80, .rows = 30, .attribute_control = 1}},
                                {0x21, {.columns = 80, .rows = 30, .graphics_miscellaneous = 1}},
                                {0x22, {.columns = 80, .rows = 30, .cursor_low = 8}},
                                {0x7f, {100, 40}}});
    // The scan sets one mode after another, and each change clears the screen. This character
    // shows whether the old text is put back at the end.
    pc.cpu.memory[pc.bios.text_memory()] = 'Q';
    const std::string list = LAST_VGA_LINE + "7 114  132x25      BIOS  \n8 17F  100x40      BIOS  \n" + PROMPT;
    // The word is accepted in either case, and a second scan must show the same list without
    // doubling its entries.
    EXPECT_THAT(run_menu(pc, "\rSCAN\rscan\r\r"),
                AllOf(HasSubstr(LAST_VGA_LINE + PROMPT + "SCAN\n"), HasSubstr(list + "scan\n"), EndsWith(list + "\n")));
    // Mode 0x7f is tried by the first scan alone. The dollar sign keeps out calls that merely
    // begin like this one.
    EXPECT_EQ(pc.events_like("int 10 eax=7f$").size(), 1);
    EXPECT_EQ(pc.bios.mode, 3);
    EXPECT_EQ(pc.cpu.memory[pc.bios.text_memory()], 'Q');
}

TEST(setup_menu, scan_leaves_a_cga_alone) {
    scripted_pc pc;
    pc.bios.adapter = pc.bios.cga;
    const std::string list = HEADING + "\n0 F00   80x25      CGA/MDA/HGC\n" + PROMPT;
    EXPECT_EQ(run_menu(pc, "\rscan\r\r"), list + "scan\n" + list + "\n");
    // The pattern finds each mode set with a number of one or two digits and each access to a port
    // from 0x300 on. Reading the current mode, eax=f00, has three digits and is allowed.
    EXPECT_THAT(pc.events_like("int 10 eax=.?.$|(in|out) 3"), testing::IsEmpty());
}

TEST(setup_menu, the_lists_end_where_the_heap_does) {
    // Four records of 8 bytes fit, and the 7 bytes behind them are one too few for a fifth.
    constexpr int room = 4 * 8 + 7;
    scripted_pc pc;
    const u16 heap = setup_symbol("setup_variables_end");
    // The header holds the end of the heap less one sector, so the sector is taken off here.
    pc.header.heap_end_ptr = heap + room - SECTOR_SIZE;
    add_vesa_modes(pc.bios, 3);
    pc.bios.plain_modes.insert({{0x14, {132, 25}}, {0x15, {132, 43}}});
    EXPECT_THAT(run_menu(pc, "\rscan\r\r"),
                EndsWith("9 302  640x480x8   VESA  \na 114  132x25      BIOS  \n" + PROMPT + "\n"));
    // The first byte behind the four records is still dirty: a record that does not fit is not
    // even begun.
    EXPECT_EQ(pc.cpu.memory[pc.BASE + heap + 4 * 8], pc.DIRT);
}

TEST(setup_menu, without_a_heap_only_the_fixed_list_is_left) {
    scripted_pc pc;
    // This assignment drops the CAN_USE_HEAP that the constructor had set. The loader's stack lies
    // in another segment as well.
    pc.header.loadflags = LOADED_HIGH;
    pc.loader_ss = 0x7000;
    pc.header.vid_mode = VID_MODE_ASK;
    add_vesa_modes(pc.bios, 1);
    pc.bios.plain_modes[0x14] = {132, 25};
    // Mode 300 is not in the list, but it can still be asked for by its number. The width of 640
    // below shows that it was really set.
    pc.bios.keys = "\rscan\r300\r";
    ASSERT_TRUE(pc.boots());
    EXPECT_THAT(pc.console(), AllOf(EndsWith(LAST_VGA_LINE + PROMPT + "300\n"), Not(HasSubstr("VESA"))));
    EXPECT_EQ(u16{pc.zero_page().screen_info.lfb_width}, 640);
}

}  // namespace
}  // namespace quern
