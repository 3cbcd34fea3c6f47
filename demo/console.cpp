#include "demo/console.h"

#include "image/setup_header.h"
#include "lib/diagnostics.h"
#include "lib/format.h"
#include "lib/machine.h"
#include "lib/serial_options.h"
#include "lib/uart.h"

namespace quern {
namespace {

constexpr i32 SPEED = 115200;

port_io_table ports;

uart serial_port() { return {ports, serial_port_table[0]}; }

}  // namespace

void demo::open_console() {
    ports.read8 = pio_read8;
    ports.write8 = pio_write8;
    serial_port().configure(SPEED);
}

void demo::print(const char* format, ...) {
    char text[2 * COMMAND_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    format_va(text, sizeof text, format, arguments);
    va_end(arguments);

    for (const char* next = text; *next != '\0'; ++next) {
        if (*next == '\n') serial_port().send('\r');
        serial_port().send(*next);
    }
}

void warn_message(const char* message) { demo::print("%s\n", message); }

void fatal_error(const char* message) {
    warn_message(message);
    halt_processor();
}

}  // namespace quern
