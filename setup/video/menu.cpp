#include "setup/video/menu.h"

#include "image/setup_header.h"
#include "lib/number.h"
#include "setup/console.h"
#include "setup/format.h"
#include "setup/keyboard.h"
#include "setup/video/modes.h"

namespace quern {
namespace {

constexpr int MAX_MODES_IN_ONE_COLUMN = 19;
constexpr int COLUMNS_FOR_MORE = 3;
constexpr int MAX_INPUT_LENGTH = 4;

constexpr bool is_letter(int character) { return to_lower(character) >= 'a' && to_lower(character) <= 'z'; }

// Hexadecimal, but the letters go on to 'z': one of them alone is thus a position in the menu.
constexpr u32 value_of(const char* text, int length) {
    int value = 0;
    for (int i = 0; i < length; ++i) {
        value = value * 16 + (is_digit(text[i]) ? text[i] - '0' : to_lower(text[i]) - 'a' + 10);
    }
    return static_cast<u32>(value);
}

constexpr u32 SCAN_INPUT_VALUE = value_of("scan", MAX_INPUT_LENGTH);

bool user_wants_list() {
    setup_puts("Press <ENTER> to see video modes available, <SPACE> to continue, or wait 30 sec\n");
    kbd_drain_keys();
    for (;;) {
        const u8 key = kbd_read_key_timeout();
        if (key == '\r') return true;
        if (key == ' ' || key == 0) return false;
        setup_putc('\a');
    }
}

char letter_after(char letter) {
    if (letter == '9') return 'a';
    return letter == 'z' || letter == ' ' ? ' ' : static_cast<char>(letter + 1);
}

void print_mode(char letter, const video_mode_entry& mode, const char* driver_name) {
    char resolution[sizeof "65535x65535"];
    setup_sprintf(resolution, mode.depth != 0 ? "%dx%d" : "%d", mode.y, mode.depth);
    const u32 id = mode.id != 0 ? mode.id : mode.size_code();
    setup_printf("%c %03X %4dx%-7s %-6s", letter, id, mode.x, resolution, driver_name);
}

void list_modes() {
    int total = 0;
    for (const video_driver& driver : video_driver_table) total += driver.mode_count;
    const int columns = total > MAX_MODES_IN_ONE_COLUMN ? COLUMNS_FOR_MORE : 1;

    for (int i = 0; i < columns; ++i) setup_puts("Mode: Resolution:  Type: ");
    setup_putc('\n');

    char letter = '0';
    int listed = 0;
    for (const video_driver& driver : video_driver_table) {
        for (const video_mode_entry& mode : driver) {
            if (!mode.in_menu()) continue;
            print_mode(letter, mode, driver.menu_name);
            letter = letter_after(letter);
            if (++listed % columns == 0) setup_putc('\n');
        }
    }
    if (listed % columns != 0) setup_putc('\n');
}

u32 read_choice() {
    setup_puts("Enter a video mode or \"scan\" to scan for additional modes: ");
    char input[MAX_INPUT_LENGTH];
    int length = 0;
    for (char key; (key = static_cast<char>(kbd_read_key())) != '\r';) {
        if (key == '\b' && length > 0) {
            setup_puts("\b \b");
            --length;
        } else if ((is_digit(key) || is_letter(key)) && length < MAX_INPUT_LENGTH) {
            input[length++] = key;
            setup_putc(key);
        }
    }
    setup_putc('\n');
    return length > 0 ? value_of(input, length) : VID_MODE_CURRENT;
}

}  // namespace

u16 ask_for_video_mode() {
    if (!user_wants_list()) return VID_MODE_CURRENT;
    for (;;) {
        list_modes();
        const u32 choice = read_choice();
        if (choice != SCAN_INPUT_VALUE) return static_cast<u16>(choice);
        video_probe_drivers(detection::on_scan);
    }
}

}  // namespace quern
