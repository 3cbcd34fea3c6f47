#include "decompressor/early_serial.h"

#include "decompressor/command_line.h"
#include "decompressor/console.h"
#include "lib/serial_options.h"
#include "lib/uart.h"

namespace quern {

void serial_port_setup(u32 port, i32 speed) {
    uart(early_port_io_table, port).configure(speed);
    serial_port_base = port;
}

void early_console_setup() {
    const auto [port, speed] = choose_serial_console(find_option_value, early_port_io_table);
    if (port != 0) serial_port_setup(port, speed);
}

}  // namespace quern
