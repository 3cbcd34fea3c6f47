/*
 * Reaches a register by writing its index to a port and passing the value through the next port.
 */
#include "setup/video/vga_registers.h"

#include "lib/pc.h"
#include "setup/ports.h"

namespace quern {

u8 vga_reg_read(u16 port, u8 index) {
    write_port(port, index);
    return read_port(port + 1);
}

// One word reaches both ports.
void vga_reg_write(u8 value, u16 port, u8 index) {
    // Value 0x0c for index 0x11 goes out as 0x0c11, whose low byte lands in the index port.
    rm_early_port_io_table.write16(static_cast<u16>(value << 8 | index), port);
}

u16 vga_crtc_base() {
    return read_port(MISC_OUTPUT_READ_PORT) & MISC_COLOUR_PORTS ? COLOUR_CRTC_PORT : MONOCHROME_CRTC_PORT;
}

}  // namespace quern
