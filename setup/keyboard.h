// The keyboard, through the BIOS. A key without a character reads as 0.
#pragma once

#include "lib/types.h"

namespace quern {

// Notes the shift keys in the zero page, and makes keys repeat as soon and as fast as they can.
void configure_keyboard();

u8 kbd_read_key();
// Gives up with 0 after about 30 seconds.
u8 kbd_read_key_timeout();
void kbd_drain_keys();

}  // namespace quern
