// What the BIOS knows of the machine's memory.
#pragma once

namespace quern {

// Puts the answers of three generations of services into the zero page; the kernel takes the best that it finds.
void probe_memory_map();

}  // namespace quern
