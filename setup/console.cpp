#include "setup/console.h"

#include "lib/uart.h"
#include "setup/bios.h"
#include "setup/ports.h"

namespace quern {
namespace {

constexpr bios_function TELETYPE_OUTPUT = in_ah(BIOS_VIDEO, 0x0e);
constexpr u16 GREY_ON_PAGE_0 = 0x0007;

void teletype_write(char character) {
    bios_request request;
    request.al = static_cast<u8>(character);
    request.bx = GREY_ON_PAGE_0;
    request.cx = 1;
    request.tell(TELETYPE_OUTPUT);
}

}  // namespace

u32 rm_serial_port_base;

void setup_putc(char character) {
    if (character == '\n') setup_putc('\r');
    teletype_write(character);
    if (rm_serial_port_base != 0) uart(rm_early_port_io_table, rm_serial_port_base).send(character);
}

void setup_puts(const char* text) {
    while (*text != '\0') setup_putc(*text++);
}

void report_missing_end_marker() {
    teletype_write('\a');
    for (const char* text = "No setup signature found...\n"; *text != '\0'; ++text) {
        if (*text == '\n') teletype_write('\r');
        teletype_write(*text);
    }
}

}  // namespace quern
