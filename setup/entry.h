// What entry.S calls, and what it offers.
#pragma once

namespace quern {

extern "C" {

[[noreturn]] void setup_main();

// Leaves the interrupt flag alone, so that Ctrl-Alt-Del still works after a refusal.
[[noreturn]] void setup_halt();
}

}  // namespace quern
