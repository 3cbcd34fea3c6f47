// Gives the console a serial port.
#pragma once

#include "lib/types.h"

namespace quern {

void serial_port_setup(u32 port, i32 speed);

// Sets up the port that the command line asks for, if any.
void early_console_setup();

}  // namespace quern
