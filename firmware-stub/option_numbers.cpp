#include "firmware-stub/option_numbers.h"

#include "lib/arithmetic.h"
#include "lib/number.h"
#include "lib/string.h"

namespace quern {
namespace {

// A single number is a range of one.
int_option_result read_range(const char*& cursor, i32& first, i32& last) {
    const int_option_result result = read_int_option(cursor, &first);
    last = first;
    return result == INT_AND_DASH ? read_int_option(++cursor, &last) : result;
}

u64 take_size_suffix(const char*& cursor) {
    u64 factor = KiB;
    for (const char* letters = "KkMmGgTtPpEe"; *letters != '\0'; letters += 2, factor *= KiB) {
        if (*cursor != letters[0] && *cursor != letters[1]) continue;
        ++cursor;
        return factor;
    }
    return 1;
}

}  // namespace

int_option_result read_int_option(const char*& cursor, i32* value) {
    if (!cursor || !is_digit(cursor[*cursor == '-' ? 1 : 0])) return NO_INT;
    const i64 number = string_to_s64(cursor, &cursor, DETECT_BASE);
    if (value) *value = static_cast<i32>(number);
    if (skip_prefix(cursor, ",")) return INT_AND_COMMA;
    return *cursor == '-' ? INT_AND_DASH : LAST_INT;
}

const char* read_int_list(const char* text, i32 room, i32* array) {
    const i32 limit = room == 0 ? INT32_MAX : room - 1;
    i32 count = 0;
    for (int_option_result result = INT_AND_COMMA; result == INT_AND_COMMA && count < limit;) {
        i32 first = 0, last = 0;
        result = read_range(text, first, last);
        if (result == NO_INT) break;
        for (i64 number = first; number <= last && count < limit; ++number) {
            ++count;
            if (room != 0) array[count] = static_cast<i32>(number);
        }
    }
    array[0] = count;
    return text;
}

u64 parse_size_with_suffix(const char* text, const char** end) {
    const u64 number = string_to_u64(text, &text, DETECT_BASE);
    const u64 size = number * take_size_suffix(text);
    if (end) *end = text;
    return size;
}

}  // namespace quern
