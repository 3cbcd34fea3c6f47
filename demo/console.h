// The demo kernel speaks through the first serial port.
#pragma once

namespace quern::demo {

void open_console();
void print(const char* format, ...);

}  // namespace quern::demo
