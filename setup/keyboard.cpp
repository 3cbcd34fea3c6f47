#include "setup/keyboard.h"

#include "setup/bios.h"
#include "setup/zero_page.h"

namespace quern {
namespace {

constexpr bios_function READ_KEY = in_ah(BIOS_KEYBOARD, 0x00);
constexpr bios_function CHECK_FOR_KEY = in_ah(BIOS_KEYBOARD, 0x01);
constexpr bios_function GET_SHIFT_FLAGS = in_ah(BIOS_KEYBOARD, 0x02);
constexpr bios_function SET_TYPEMATIC_RATE = in_ax(BIOS_KEYBOARD, 0x0305);
constexpr bios_function GET_TIME = in_ah(BIOS_CLOCK, 0x02);

constexpr int TIMEOUT_SECONDS = 30;

bool kbd_key_waiting() { return !bios_request().ask(CHECK_FOR_KEY).zero_flag(); }
u8 rtc_seconds() { return bios_request().ask(GET_TIME).dh; }

}  // namespace

void configure_keyboard() {
    setup_zero_page.kbd_status = bios_request().ask(GET_SHIFT_FLAGS).al;
    bios_request().tell(SET_TYPEMATIC_RATE);
}

u8 kbd_read_key() { return bios_request().ask(READ_KEY).al; }

u8 kbd_read_key_timeout() {
    // Counting changes needs to know neither the clock's number format nor where it wraps.
    u8 before = rtc_seconds();
    for (int left = TIMEOUT_SECONDS; left > 0;) {
        if (kbd_key_waiting()) return kbd_read_key();
        const u8 now = rtc_seconds();
        if (now != before) --left;
        before = now;
    }
    return 0;
}

void kbd_drain_keys() {
    while (kbd_key_waiting()) kbd_read_key();
}

}  // namespace quern
