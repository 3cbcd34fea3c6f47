// The kernel command line as the setup reads it. lib/option_scan.h has the rules and the results; a line that real mode
// cannot reach counts as none.
#pragma once

#include "lib/types.h"

namespace quern {

// The oldest loaders leave the line's place in the boot sector, and not in the header. This moves it there.
void adopt_old_command_line();

int rm_scan_option_value(u32 line, const char* key, char* buffer, int size);
int rm_scan_option_flag(u32 line, const char* word);

// The same scans over the zero page's command line.
int rm_find_option_value(const char* key, char* buffer, int size);
int rm_find_option_flag(const char* word);

}  // namespace quern
