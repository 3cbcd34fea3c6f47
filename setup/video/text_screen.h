// What is known of the screen, and its description in the zero page.
#pragma once

#include "lib/types.h"

namespace quern {

// The oldest kind stands for the MDA and the Hercules card too.
enum class adapter : u8 { cga, ega, vga };

// The drivers set these.
extern adapter adapter_kind;
extern bool graphic_mode_flag;
extern bool restore_screen_flag;  // setting a mode has wiped the text
// The size of a text mode that the BIOS does not know of; 0 leaves it to the BIOS.
extern u16 forced_cols, forced_rows;

extern u16 text_buffer_segment;

// These note in the zero page what the BIOS reports now. The second includes the first.
void store_cursor_state();
void store_text_mode();

}  // namespace quern
