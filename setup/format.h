// The formatter of the 16-bit code: a printf for 32-bit values.
//
// It knows the conversions c, d, i, n, o, p, s, u, x and X, the usual flags, width and precision, and the qualifiers
// h, l and L. Any other conversion is printed as it stands. Each routine returns the number of characters.
#pragma once

#include <stdarg.h>

namespace quern {

// The buffer must hold all that the format can produce, and a NUL.
int setup_vsprintf(char* buffer, const char* format, va_list arguments);
[[gnu::format(printf, 2, 3)]] int setup_sprintf(char* buffer, const char* format, ...);

// Straight to the console: the setup's stack has no room for a buffer.
[[gnu::format(printf, 1, 2)]] int setup_printf(const char* format, ...);

}  // namespace quern
