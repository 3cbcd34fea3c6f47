// Numbers in the value of an option, each in the base that its prefix selects.
#pragma once

#include "lib/types.h"

namespace quern {

enum int_option_result : i32 {
    NO_INT = 0,
    LAST_INT = 1,
    INT_AND_COMMA = 2,  // the cursor is behind the comma
    INT_AND_DASH = 3,   // the cursor is at the dash
};

// The cursor and `value` may be null.
int_option_result read_int_option(const char*& cursor, i32* value);

// Reads a list such as "1,4-6" into the array from its second element on, and puts the count into the first. With room
// 0 it only counts. Returns the rest of the text.
const char* read_int_list(const char* text, i32 room, i32* array);

// A number, with one of the binary suffixes K, M, G, T, P and E or none. `end` may be null.
u64 parse_size_with_suffix(const char* text, const char** end);

}  // namespace quern
