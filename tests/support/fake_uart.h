// As much of a 16550 as the boot code uses.
#pragma once

#include <string>

#include "lib/types.h"

namespace quern {

// With DLAB set, offsets 0 and 1 reach the divisor and not the data register: after 0x80 to
// LINE_CONTROL, writing 1 at offset 0 and 0 at offset 1 makes the divisor 1 and sends nothing.
struct fake_uart {
    static constexpr u16 PORT_COUNT = 8;
    enum : u16 { DATA = 0, DIVISOR_HIGH = 1, LINE_CONTROL = 3, LINE_STATUS = 5 };
    static constexpr u8 DLAB = 0x80;
    static constexpr u8 TRANSMITTER_EMPTY = 0x20;

    u16 divisor = 0;
    u8 line_control = 0;
    bool stuck = false;
    std::string sent;

    u8 read(u16 offset) const {
        if (offset == LINE_CONTROL) return line_control;
        // A stuck port never reports an empty transmitter, so code that waits for one has to give
        // up by itself.
        if (offset == LINE_STATUS) return stuck ? 0 : TRANSMITTER_EMPTY;
        if (line_control & DLAB && offset <= DIVISOR_HIGH) return reinterpret_cast<const u8*>(&divisor)[offset];
        return 0;
    }

    void write(u16 offset, u8 value) {
        if (offset == LINE_CONTROL) {
            line_control = value;
        } else if (line_control & DLAB && offset <= DIVISOR_HIGH) {
            reinterpret_cast<u8*>(&divisor)[offset] = value;
        } else if (offset == DATA) {
            sent += static_cast<char>(value);
        }
    }
};

}  // namespace quern
