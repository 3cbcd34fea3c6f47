#include "firmware-stub/option_text.h"

#include "lib/string.h"

namespace quern {
namespace {

constexpr char QUOTE = '"';

consteval char_classes classify_latin1() {
    // A later run overrides an earlier one.
    const struct {
        u8 first, last, classes;
    } runs[] = {
        {0x00, 0x7f, CLASS_CONTROL},
        {'\t', '\r', CLASS_CONTROL | CLASS_WHITE_SPACE},
        {' ', ' ', CLASS_WHITE_SPACE | CLASS_HARD_SPACE},
        {'!', '~', CLASS_PUNCTUATION},
        {'0', '9', CLASS_DIGIT},
        {'A', 'F', CLASS_UPPER_CASE | CLASS_HEX_LETTER},
        {'G', 'Z', CLASS_UPPER_CASE},
        {'a', 'f', CLASS_LOWER_CASE | CLASS_HEX_LETTER},
        {'g', 'z', CLASS_LOWER_CASE},
        {u'\u00a0', u'\u00a0', CLASS_WHITE_SPACE | CLASS_HARD_SPACE},
        {u'¡', u'¿', CLASS_PUNCTUATION},
        {u'À', u'Þ', CLASS_UPPER_CASE},
        {u'ß', u'ÿ', CLASS_LOWER_CASE},
        {u'×', u'×', CLASS_PUNCTUATION},
        {u'÷', u'÷', CLASS_PUNCTUATION},
    };
    char_classes table = {};
    for (const auto& run : runs) {
        for (u32 character = run.first; character <= run.last; ++character) table.of[character] = run.classes;
    }
    return table;
}

bool skip_quote(char*& cursor) {
    if (*cursor != QUOTE) return false;
    ++cursor;
    return true;
}

}  // namespace

constexpr char_classes char_class_table = classify_latin1();

char* skip_whitespace(char* text) {
    while (is_white_space(*text)) ++text;
    return text;
}

char* next_cmdline_token(char* text, const char*& param, const char*& value) {
    bool quoted = skip_quote(text);
    char* behind_equals = nullptr;
    char* end = text;
    for (bool in_quotes = quoted; *end != '\0' && (in_quotes || !is_white_space(*end)); ++end) {
        if (*end == '=' && !behind_equals && end != text) behind_equals = end + 1;
        if (*end == QUOTE) in_quotes = !in_quotes;
    }

    if (behind_equals) {
        behind_equals[-1] = '\0';
        if (skip_quote(behind_equals)) quoted = true;
    }
    if (quoted && end != text && end[-1] == QUOTE) end[-1] = '\0';
    if (*end != '\0') *end++ = '\0';

    param = text;
    value = behind_equals;
    return skip_whitespace(end);
}

const char* next_list_item(const char* list) {
    while (!ends_list_item(*list)) ++list;
    return *list == ',' ? list + 1 : list;
}

bool list_has_item(const char* list, const char* item) {
    for (; *list != '\0'; list = next_list_item(list)) {
        if (skip_prefix(list, item) && ends_list_item(*list)) return true;
    }
    return false;
}

}  // namespace quern
