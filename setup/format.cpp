#include "setup/format.h"

#include "lib/arithmetic.h"
#include "setup/console.h"
#include "setup/library.h"

namespace quern {
namespace {

enum format_flag : u32 {
    ZERO_PAD = 0x01,
    SIGNED = 0x02,
    PLUS = 0x04,
    SPACE = 0x08,
    LEFT = 0x10,
    LOWER_CASE = 0x20,  // the bit that tells the two cases of a letter apart, and that every digit has
    PREFIX = 0x40,
};

constexpr int NOT_GIVEN = -1;
constexpr int MAX_DIGITS = 11;  // 32 bits in octal

// A buffer or, without one, the console.
struct output {
    char* buffer;
    int count;

    void put(char character) {
        if (buffer) {
            buffer[count] = character;
        } else {
            setup_putc(character);
        }
        ++count;
    }

    void put(const char* text, int length) {
        while (length-- > 0) put(*text++);
    }

    void repeat(char character, int times) {
        while (times-- > 0) put(character);
    }
};

struct directive {
    u32 flags;
    int width;
    int precision;
    bool is_short;
    char conversion;
};

// Reading a directive

u32 flag_for(char character) {
    switch (character) {
    case '0': return ZERO_PAD;
    case '+': return PLUS;
    case ' ': return SPACE;
    case '-': return LEFT;
    case '#': return PREFIX;
    default: return 0;
    }
}

int read_amount(const char*& cursor, va_list& arguments) {
    if (skip_prefix(cursor, "*")) return va_arg(arguments, int);
    return static_cast<int>(rm_string_to_u64(cursor, &cursor, 10));
}

directive read_directive(const char*& cursor, va_list& arguments) {
    directive how = {.width = NOT_GIVEN, .precision = NOT_GIVEN};
    while (flag_for(*cursor) != 0) how.flags |= flag_for(*cursor++);
    if (*cursor == '*' || is_digit(*cursor)) {
        how.width = read_amount(cursor, arguments);
        if (how.width < 0) {
            how.flags |= LEFT;
            how.width = -how.width;
        }
    }
    if (skip_prefix(cursor, ".")) how.precision = max(read_amount(cursor, arguments), 0);
    how.is_short = *cursor == 'h';
    if (how.is_short || *cursor == 'l' || *cursor == 'L') ++cursor;
    how.conversion = *cursor;
    if (*cursor != '\0') ++cursor;
    return how;
}

// Conversions

void format_number(output& out, u32 value, u32 base, int width, int precision, u32 flags) {
    const auto in_case = [flags](char character) { return static_cast<char>(character | (flags & LOWER_CASE)); };

    // A signed number is decimal, so it is a sign or a prefix that leads, never both.
    char lead[] = {'0', in_case('X')};
    int lead_length = !(flags & PREFIX) || base == 10 ? 0 : base == 16 ? 2 : 1;
    const bool negative = flags & SIGNED && static_cast<i32>(value) < 0;
    if (negative || (flags & SIGNED && flags & (PLUS | SPACE))) {
        lead[0] = negative ? '-' : flags & PLUS ? '+' : ' ';
        lead_length = 1;
    }
    if (negative) value = -value;

    char digits[MAX_DIGITS];
    int digit_count = 0;
    do {
        digits[MAX_DIGITS - ++digit_count] = in_case("0123456789ABCDEF"[value % base]);
        value /= base;
    } while (value != 0);

    if (flags & ZERO_PAD && !(flags & LEFT)) precision = max(precision, width - lead_length);
    precision = max(precision, digit_count);
    const int padding = width - lead_length - precision;

    if (!(flags & LEFT)) out.repeat(' ', padding);
    out.put(lead, lead_length);
    out.repeat('0', precision - digit_count);
    out.put(digits + MAX_DIGITS - digit_count, digit_count);
    if (flags & LEFT) out.repeat(' ', padding);
}

void put_text(output& out, const directive& how, const char* text, usize size) {
    const auto length = static_cast<int>(size);
    if (!(how.flags & LEFT)) out.repeat(' ', how.width - length);
    out.put(text, length);
    if (how.flags & LEFT) out.repeat(' ', how.width - length);
}

void convert(output& out, directive how, va_list& arguments) {
    u32 base = 10;
    switch (how.conversion) {
    case 'c': {
        const auto character = static_cast<char>(va_arg(arguments, int));
        return put_text(out, how, &character, 1);
    }
    case 's': {
        // NOT_GIVEN turns into the highest limit there is.
        const char* text = va_arg(arguments, const char*);
        return put_text(out, how, text, rm_strnlen(text, static_cast<usize>(how.precision)));
    }
    case 'n': *va_arg(arguments, int*) = out.count; return;
    case 'p':
        if (how.width == NOT_GIVEN) {
            how.width = 2 * sizeof(void*);
            how.flags |= ZERO_PAD;
        }
        how.is_short = false;
        base = 16;
        break;
    case 'x': how.flags |= LOWER_CASE; [[fallthrough]];
    case 'X': base = 16; break;
    case 'o': base = 8; break;
    case 'd':
    case 'i': how.flags |= SIGNED; break;
    case 'u': break;
    default:
        out.put('%');
        if (how.conversion != '%' && how.conversion != '\0') out.put(how.conversion);
        return;
    }

    u32 value = va_arg(arguments, u32);
    if (how.is_short) value = how.flags & SIGNED ? static_cast<u32>(static_cast<i16>(value)) : static_cast<u16>(value);
    format_number(out, value, base, how.width, how.precision, how.flags);
}

int format_to(output out, const char* format, va_list arguments) {
    while (*format != '\0') {
        const char character = *format++;
        if (character == '%') {
            convert(out, read_directive(format, arguments), arguments);
        } else {
            out.put(character);
        }
    }
    return out.count;
}

}  // namespace

int setup_vsprintf(char* buffer, const char* format, va_list arguments) {
    const int count = format_to({.buffer = buffer}, format, arguments);
    buffer[count] = '\0';
    return count;
}

int setup_sprintf(char* buffer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int count = setup_vsprintf(buffer, format, arguments);
    va_end(arguments);
    return count;
}

int setup_printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int count = format_to({.buffer = nullptr}, format, arguments);
    va_end(arguments);
    return count;
}

}  // namespace quern
