// NUL-terminated byte strings. Comparisons take the bytes as unsigned.
#pragma once

#include "lib/types.h"

namespace quern {

usize strlen(const char* text);
usize strnlen(const char* text, usize limit);

// The difference of the first bytes that differ.
int strcmp(const char* a, const char* b);
// -1, 0 or 1.
int strncmp(const char* a, const char* b, usize limit);

const char* strstr(const char* haystack, const char* needle);
// The terminator can be found too.
const char* strchr(const char* text, int character);

bool starts_with(const char* text, const char* prefix);
// Moves the cursor past the prefix, if that is what stands there.
bool skip_prefix(const char*& cursor, const char* prefix);

}  // namespace quern
