// A 16550-compatible serial port, polled.
#pragma once

#include "lib/port_io.h"

namespace quern {

class uart {
public:
    uart(const port_io_table& io, u32 port) : io_(io), port_(port) {}

    // Eight data bits, no parity, one stop bit. The speed must not be 0.
    void configure(i32 speed) const;

    // The speed that the port is set to; 0 when its divisor is 0.
    i32 current_speed() const;

    // The wait for the transmitter is bounded: a missing port slows the boot down but never stops it.
    void send(char byte) const;

private:
    u8 read(u32 offset) const;
    void write(u32 offset, u32 value) const;

    const port_io_table& io_;
    u32 port_;
};

}  // namespace quern
