#include "lib/string.h"

namespace quern {

usize strlen(const char* text) { return strnlen(text, SIZE_MAX); }

usize strnlen(const char* text, usize limit) {
    usize length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return length;
}

int strcmp(const char* a, const char* b) {
    usize i = 0;
    while (a[i] == b[i] && a[i] != '\0') ++i;
    return static_cast<u8>(a[i]) - static_cast<u8>(b[i]);
}

int strncmp(const char* a, const char* b, usize limit) {
    for (usize i = 0; i < limit; ++i) {
        if (a[i] != b[i]) return static_cast<u8>(a[i]) < static_cast<u8>(b[i]) ? -1 : 1;
        if (a[i] == '\0') break;
    }
    return 0;
}

const char* strstr(const char* haystack, const char* needle) {
    const usize haystack_length = strlen(haystack);
    const usize needle_length = strlen(needle);
    for (usize start = 0; start + needle_length <= haystack_length; ++start) {
        if (strncmp(haystack + start, needle, needle_length) == 0) return haystack + start;
    }
    return nullptr;
}

const char* strchr(const char* text, int character) {
    for (; *text != static_cast<char>(character); ++text) {
        if (*text == '\0') return nullptr;
    }
    return text;
}

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool skip_prefix(const char*& cursor, const char* prefix) {
    if (!starts_with(cursor, prefix)) return false;
    cursor += strlen(prefix);
    return true;
}

}  // namespace quern
