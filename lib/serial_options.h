// Which serial console the command line asks for, in the 16-bit and the 64-bit code.
#pragma once

#include "lib/port_io.h"

namespace quern {

// ttyS0 and ttyS1.
inline constexpr u32 serial_port_table[] = {0x3f8, 0x2f8};

struct serial_console {
    u32 port;   // 0: none
    i32 speed;  // never 0 with a port
};

// Looks up "key=value" as scan_for_value does.
using option_lookup = int (*)(const char* key, char* buffer, int size);

// "earlyprintk" decides when it names a port, else "console". The ports are touched only to learn the present speed,
// when "console" gives none.
serial_console choose_serial_console(option_lookup find_value, const port_io_table& io);

}  // namespace quern
