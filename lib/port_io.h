// Port I/O goes through a table, so that a confidential guest can put requests to its host in the instructions' place.
#pragma once

#include "lib/types.h"

namespace quern {

struct port_io_table {
    u8 (*read8)(u16 port);
    void (*write8)(u8 value, u16 port);
    void (*write16)(u16 value, u16 port);
};

}  // namespace quern
