// Gives the setup's console a serial port.
#pragma once

namespace quern {

// Sets up the port that the command line asks for, if any.
void rm_early_console_setup();

}  // namespace quern
