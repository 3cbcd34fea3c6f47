#include "setup/ports.h"

#include "setup/library.h"

namespace quern {
namespace {

// At most a diagnostic card listens here.
constexpr u16 POST_CODE_PORT = 0x80;

}  // namespace

port_io_table rm_early_port_io_table;

void use_native_ports() {
    rm_early_port_io_table = {.read8 = rm_pio_read8, .write8 = rm_pio_write8, .write16 = rm_pio_write16};
}

void port80_delay() { write_port(POST_CODE_PORT, 0); }

}  // namespace quern
