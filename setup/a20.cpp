#include "setup/a20.h"

#include "setup/bios.h"
#include "setup/ports.h"
#include "setup/segments.h"

namespace quern {
namespace {

constexpr int MAX_PASSES = 255;
constexpr u32 QUICK_PROBE = 32;
constexpr u32 PATIENT_PROBE = 0x200000;

// The vector of an interrupt that the BIOS does not use, and the same place one megabyte higher.
constexpr far_pointer PROBE_WORD = {.offset = 0x200, .segment = 0};
constexpr far_pointer PROBE_ALIAS = {.offset = 0x210, .segment = 0xffff};

constexpr bios_function ENABLE_A20 = in_ax(BIOS_SYSTEM, 0x2401);

// The 8042 keyboard controller.
constexpr u16 KBC_DATA = 0x60;
constexpr u16 KBC_STATUS = 0x64;
constexpr u16 KBC_COMMAND = 0x64;
constexpr u8 KBC_OUTPUT_FULL = 0x01;
constexpr u8 KBC_INPUT_FULL = 0x02;
constexpr u8 KBC_WRITE_OUTPUT_PORT = 0xd1;
constexpr u8 KBC_OUTPUT_PORT_WITH_A20 = 0xdf;
constexpr u8 KBC_NULL_COMMAND = 0xff;
constexpr u32 KBC_MAX_POLLS = 100000;

// What a port reads as when nothing is there.
constexpr u8 FLOATING_BUS = 0xff;
constexpr int MAX_FLOATING_READS = 32;

constexpr u16 SYSTEM_CONTROL_PORT = 0x92;
constexpr u8 FAST_RESET = 0x01;
constexpr u8 FAST_A20 = 0x02;

// Returns 0 when the controller can take a byte, and -1 when it stays busy or is not there.
int kbc_drain() {
    int floating_reads = 0;
    for (u32 poll = 0; poll < KBC_MAX_POLLS; ++poll) {
        port80_delay();
        const u8 status = read_port(KBC_STATUS);
        if (status == FLOATING_BUS && ++floating_reads == MAX_FLOATING_READS) break;
        if (status & KBC_OUTPUT_FULL) {
            port80_delay();
            read_port(KBC_DATA);
        } else if (!(status & KBC_INPUT_FULL)) {
            return 0;
        }
    }
    return -1;
}

void kbc_write(u16 port, u8 value) {
    kbc_drain();
    write_port(port, value);
}

bool open_through_bios() {
    bios_request().tell(ENABLE_A20);
    return a20_probe(QUICK_PROBE);
}

bool open_through_keyboard_controller() {
    const bool answers = kbc_drain() == 0;
    // The BIOS may have gone this way itself, and its command taken until now.
    if (a20_probe(QUICK_PROBE)) return true;
    if (!answers) return false;

    kbc_write(KBC_COMMAND, KBC_WRITE_OUTPUT_PORT);
    kbc_write(KBC_DATA, KBC_OUTPUT_PORT_WITH_A20);
    // A USB controller that stands in for the 8042 waits for this to end the sequence.
    kbc_write(KBC_COMMAND, KBC_NULL_COMMAND);
    kbc_drain();
    return a20_probe(PATIENT_PROBE);
}

bool open_fast_gate() {
    write_port(SYSTEM_CONTROL_PORT, (read_port(SYSTEM_CONTROL_PORT) & ~FAST_RESET) | FAST_A20);
    return a20_probe(PATIENT_PROBE);
}

}  // namespace

bool a20_probe(u32 tries) {
    const u32 saved = peek<u32>(PROBE_WORD);
    bool open = false;
    // A new value each time, since the memory above may hold any one of them by chance.
    for (u32 value = saved; tries > 0 && !open; --tries) {
        poke(PROBE_WORD, ++value);
        port80_delay();
        open = peek<u32>(PROBE_ALIAS) != value;
    }
    poke(PROBE_WORD, saved);
    return open;
}

int open_a20_gate() {
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        if (a20_probe(QUICK_PROBE) || open_through_bios() || open_through_keyboard_controller() || open_fast_gate()) {
            return 0;
        }
    }
    return -1;
}

}  // namespace quern
