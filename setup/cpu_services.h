// The BIOS services that concern the processor.
#pragma once

namespace quern {

// A BIOS may tune the machine for the mode that the kernel will run in.
void announce_long_mode();

// Puts the answer into the zero page, whatever it is: the kernel judges it by its signature.
void query_speedstep();

}  // namespace quern
