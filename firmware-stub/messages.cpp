#include "firmware-stub/messages.h"

#include "firmware-stub/firmware.h"
#include "lib/format.h"
#include "lib/unicode.h"

namespace quern {
namespace {

constexpr char LEVEL_MARK = '\001';
constexpr char CONTINUATION = 'c';
constexpr i32 NO_LEVEL = -1;

constexpr i32 MESSAGE_SIZE = 256;
constexpr usize PIECE_UNITS = 128;
// A surrogate pair or a line end, and the terminator.
constexpr usize UNITS_IN_RESERVE = 3;

i32 take_level(const char*& format) {
    if (format[0] != LEVEL_MARK) return NO_LEVEL;
    const char mark = format[1];
    const bool levelled = mark >= '0' && mark <= '7';
    if (levelled || mark == CONTINUATION) format += 2;
    return levelled ? mark - '0' : NO_LEVEL;
}

char32_t take_character(const char*& text) {
    const auto lead = static_cast<u8>(*text++);
    // The lead byte of a sequence has as many leading ones as the sequence has bytes.
    const auto length = static_cast<u32>(__builtin_clz(~(u32{lead} << 24)));
    if (length < 2 || length > UTF8_MAX_LENGTH) return lead;

    char32_t character = lead & (UINT8_MAX >> length);
    for (u32 i = 0; i < length - 1; ++i) {
        const auto byte = static_cast<u8>(text[i]);
        if ((byte & ~UTF8_CONTINUATION_MASK) != UTF8_CONTINUATION_MARK) return lead;
        character = character << UTF8_CONTINUATION_BITS | (byte & UTF8_CONTINUATION_MASK);
    }
    if (character > LAST_CODE_POINT || is_surrogate(character) || utf8_length(character) != length) return lead;
    text += length - 1;
    return character;
}

}  // namespace

i32 stub_log_level = LOG_LEVEL_DEFAULT;

efi_status conout_write_utf16(const char16_t* text) {
    return system_table->ConOut->OutputString(system_table->ConOut, text);
}

void conout_write_utf8(const char* text) {
    char16_t piece[PIECE_UNITS];
    usize count = 0;
    while (*text != '\0') {
        const char32_t character = take_character(text);
        if (character == '\n') piece[count++] = '\r';
        if (character < FIRST_PAIRED) {
            piece[count++] = static_cast<char16_t>(character);
        } else {
            piece[count++] = high_surrogate_of(character);
            piece[count++] = low_surrogate_of(character);
        }
        if (*text == '\0' || count > PIECE_UNITS - UNITS_IN_RESERVE) {
            piece[count] = 0;
            ignore(conout_write_utf16(piece));
            count = 0;
        }
    }
}

i32 stub_print(const char* format, ...) {
    const char* text = format;
    const i32 level = take_level(text);
    if (level >= stub_log_level) return 0;
    if (level != NO_LEVEL) conout_write_utf8("EFI stub: ");

    char message[MESSAGE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    const i32 length = format_va(message, sizeof message, text, arguments);
    va_end(arguments);
    conout_write_utf8(message);
    if (length < MESSAGE_SIZE) return length;
    conout_write_utf8("[Message truncated]\n");
    return -1;
}

}  // namespace quern
