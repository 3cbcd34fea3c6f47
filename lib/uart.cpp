#include "lib/uart.h"

#include "lib/arithmetic.h"
#include "lib/machine.h"

namespace quern {
namespace {

enum uart_register : u32 {
    TRANSMIT = 0,
    INTERRUPT_ENABLE = 1,
    FIFO_CONTROL = 2,
    LINE_CONTROL = 3,
    MODEM_CONTROL = 4,
    LINE_STATUS = 5,
    DIVISOR_LOW = TRANSMIT,
    DIVISOR_HIGH = INTERRUPT_ENABLE,
};

constexpr u32 EIGHT_DATA_BITS = 0x03;
constexpr u32 DLAB = 0x80;
constexpr u32 DTR_AND_RTS = 0x03;
constexpr u32 TRANSMITTER_EMPTY = 0x20;

constexpr i32 FULL_SPEED = 115200;
constexpr u32 MAX_POLLS = 0xffff;

}  // namespace

u8 uart::read(u32 offset) const { return io_.read8(static_cast<u16>(port_ + offset)); }
void uart::write(u32 offset, u32 value) const { io_.write8(low_byte(value), static_cast<u16>(port_ + offset)); }

void uart::configure(i32 speed) const {
    write(LINE_CONTROL, EIGHT_DATA_BITS);
    write(INTERRUPT_ENABLE, 0);
    write(FIFO_CONTROL, 0);
    write(MODEM_CONTROL, DTR_AND_RTS);

    // The divisor shares its two ports with the data and interrupt registers; DLAB swaps it in.
    const auto divisor = static_cast<u16>(FULL_SPEED / speed);
    const u8 line = read(LINE_CONTROL);
    write(LINE_CONTROL, line | DLAB);
    write(DIVISOR_LOW, low_byte(divisor));
    write(DIVISOR_HIGH, high_byte(divisor));
    write(LINE_CONTROL, line & ~DLAB);
}

i32 uart::current_speed() const {
    const u8 line = read(LINE_CONTROL);
    write(LINE_CONTROL, line | DLAB);
    const u8 low = read(DIVISOR_LOW);
    const i32 divisor = read(DIVISOR_HIGH) << 8 | low;
    write(LINE_CONTROL, line);
    return divisor != 0 ? FULL_SPEED / divisor : 0;
}

void uart::send(char byte) const {
    for (u32 polls = 1; !(read(LINE_STATUS) & TRANSMITTER_EMPTY) && polls < MAX_POLLS; ++polls) spin_pause();
    write(TRANSMIT, static_cast<u8>(byte));
}

}  // namespace quern
