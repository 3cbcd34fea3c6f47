// Carries the text on the screen across a change of mode. Both routines take the screen as store_text_mode left it in
// the zero page.
#pragma once

namespace quern {

// Without room on the heap nothing is saved, and then nothing is restored.
void save_screen();
void restore_screen();

}  // namespace quern
