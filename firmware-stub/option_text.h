// The words of the command line as the stub reads them: with quotes, and with lists for values.
#pragma once

#include "lib/types.h"

namespace quern {

enum char_class : u8 {
    CLASS_UPPER_CASE = 0x01,
    CLASS_LOWER_CASE = 0x02,
    CLASS_DIGIT = 0x04,
    CLASS_CONTROL = 0x08,
    CLASS_PUNCTUATION = 0x10,
    CLASS_WHITE_SPACE = 0x20,
    CLASS_HEX_LETTER = 0x40,
    CLASS_HARD_SPACE = 0x80,
};

// The classes of each Latin-1 character.
struct char_classes {
    u8 of[256];
};
extern const char_classes char_class_table;

inline bool is_white_space(char byte) { return char_class_table.of[static_cast<u8>(byte)] & CLASS_WHITE_SPACE; }

char* skip_whitespace(char* text);

// Cuts the token that the text starts with, in place, into "param" or "param=value", and returns the next token or the
// end. The value is null without an '='. Quotes around the token or the value are dropped.
char* next_cmdline_token(char* text, const char*& param, const char*& value);

// A list is items between commas. This gives the item behind the next comma, or the end.
const char* next_list_item(const char* list);
inline bool ends_list_item(char byte) { return byte == ',' || byte == '\0'; }
bool list_has_item(const char* list, const char* item);

}  // namespace quern
