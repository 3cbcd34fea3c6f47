// The setup's port I/O.
#pragma once

#include "lib/port_io.h"

namespace quern {

// All of it goes through here. setup_main fills the table before anything else.
extern port_io_table rm_early_port_io_table;
void use_native_ports();

inline u8 read_port(u16 port) { return rm_early_port_io_table.read8(port); }
inline void write_port(u16 port, u8 value) { rm_early_port_io_table.write8(value, port); }

// Gives an old device one bus cycle to catch up.
void port80_delay();

}  // namespace quern
