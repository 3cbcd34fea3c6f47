// The setup's console: the BIOS teletype, and a copy to the serial port once there is one.
#pragma once

#include "lib/types.h"

namespace quern {

// 0: no serial output.
extern u32 rm_serial_port_base;

void setup_putc(char character);
void setup_puts(const char* text);

// For entry.S. It uses no variable, since none has been cleared yet.
extern "C" void report_missing_end_marker();

}  // namespace quern
