// The kernel command line as the decompressor reads it. lib/option_scan.h has the rules and the results.
#pragma once

#include "lib/types.h"

namespace quern {

// 0 when there is no command line.
u64 command_line_address();

int scan_option_value(u64 line, const char* key, char* buffer, int size);
int scan_option_flag(u64 line, const char* word);

// The same scans over the zero page's command line.
int find_option_value(const char* key, char* buffer, int size);
int find_option_flag(const char* word);

}  // namespace quern
