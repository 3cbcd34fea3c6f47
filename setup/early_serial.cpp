#include "setup/early_serial.h"

#include "lib/serial_options.h"
#include "lib/uart.h"
#include "setup/command_line.h"
#include "setup/console.h"
#include "setup/ports.h"

namespace quern {
namespace {

void rm_serial_port_setup(u32 port, i32 speed) {
    uart(rm_early_port_io_table, port).configure(speed);
    rm_serial_port_base = port;
}

}  // namespace

void rm_early_console_setup() {
    const auto [port, speed] = choose_serial_console(rm_find_option_value, rm_early_port_io_table);
    if (port != 0) rm_serial_port_setup(port, speed);
}

}  // namespace quern
