// The formatter of the 64-bit code: a bounded printf.
//
// It knows the conversions c, d, i, o, p, s, u, x and X, the usual flags, width and precision, and the length
// modifiers hh, h, l and ll. %ls and %lc take UTF-16 and give UTF-8, never part of a character. Any other conversion
// ends the output.
#pragma once

#include <stdarg.h>

#include "lib/types.h"

namespace quern {

// Stores at most `size` bytes, the NUL included, and returns the length that the whole text needs.
int format_va(char* buffer, usize size, const char* format, va_list arguments);
int format_to_buffer(char* buffer, usize size, const char* format, ...);

// fatal_error with a formatted message, less one trailing line feed.
[[noreturn]] void fatal_error_fmt(const char* format, ...);

}  // namespace quern
