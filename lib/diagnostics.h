// What the library needs from above: somewhere to complain. The decompressor's console defines both.
#pragma once

namespace quern {

void warn_message(const char* message);
[[noreturn]] void fatal_error(const char* message);

}  // namespace quern
