// The end of real mode.
#pragma once

namespace quern {

// Quiets the machine, opens the A20 gate and jumps to the header's code32_start.
[[noreturn]] void enter_protected_mode();

}  // namespace quern
