#include "lib/format.h"

#include "lib/arithmetic.h"
#include "lib/diagnostics.h"
#include "lib/number.h"
#include "lib/string.h"
#include "lib/unicode.h"

namespace quern {
namespace {

char fatal_message_buffer[1024];

// Counts every byte of the text, and stores those that fit.
class output {
public:
    output(char* buffer, usize size) : buffer_(buffer), size_(size) {}

    void put(char byte) {
        if (count_ < size_) buffer_[count_] = byte;
        ++count_;
    }

    void put(const char* bytes, i64 length) {
        for (i64 i = 0; i < length; ++i) put(bytes[i]);
    }

    void repeat(char byte, i64 times) {
        while (times-- > 0) put(byte);
    }

    void put_utf8(char32_t character) {
        const u32 length = utf8_length(character);
        if (length == 1) return put(static_cast<char>(character));
        if (count_ + length >= size_) {
            // The terminator would fall inside the character, so the text ends before it.
            put('\0');
            count_ += length - 1;
            return;
        }
        u32 shift = (length - 1) * UTF8_CONTINUATION_BITS;
        const u32 leading_ones = 0xff00U >> length;
        put(static_cast<char>(leading_ones | character >> shift));
        while (shift > 0) {
            shift -= UTF8_CONTINUATION_BITS;
            put(static_cast<char>(UTF8_CONTINUATION_MARK | (character >> shift & UTF8_CONTINUATION_MASK)));
        }
    }

    int finish() {
        if (size_ > 0) buffer_[min(count_, size_ - 1)] = '\0';
        return static_cast<int>(count_);
    }

private:
    char* buffer_;
    usize size_;
    usize count_ = 0;
};

enum class length_modifier : u8 { none, hh, h, l, ll };

struct directive {
    bool left, zero_pad, plus, space, alternate;
    length_modifier length;
    char conversion;
    i64 width;
    i64 precision;  // negative: none

    usize text_limit() const { return static_cast<usize>(precision < 0 ? INT32_MAX : precision); }
    void pad_before(output& out, i64 content) const { out.repeat(' ', left ? 0 : width - content); }
    void pad_after(output& out, i64 content) const { out.repeat(' ', left ? width - content : 0); }
};

// Reading a directive

int read_format_number(const char*& cursor, va_list& arguments) {
    if (skip_prefix(cursor, "*")) return va_arg(arguments, int);
    return static_cast<int>(string_to_u64(cursor, &cursor, 10));
}

void read_flags(const char*& cursor, directive& how) {
    for (;; ++cursor) {
        switch (*cursor) {
        case '-': how.left = true; break;
        case '0': how.zero_pad = true; break;
        case '+': how.plus = true; break;
        case ' ': how.space = true; break;
        case '#': how.alternate = true; break;
        default: return;
        }
    }
}

length_modifier read_length_modifier(const char*& cursor) {
    if (skip_prefix(cursor, "h")) return skip_prefix(cursor, "h") ? length_modifier::hh : length_modifier::h;
    if (skip_prefix(cursor, "l")) return skip_prefix(cursor, "l") ? length_modifier::ll : length_modifier::l;
    return length_modifier::none;
}

directive read_directive(const char*& cursor, va_list& arguments) {
    directive how = {};
    read_flags(cursor, how);
    how.width = read_format_number(cursor, arguments);
    if (how.width < 0) {
        how.left = true;
        how.width = -how.width;
    }
    how.precision = skip_prefix(cursor, ".") ? read_format_number(cursor, arguments) : -1;
    if (how.left || how.precision >= 0) how.zero_pad = false;
    how.length = read_length_modifier(cursor);
    how.conversion = *cursor++;
    return how;
}

// Digits. Each routine writes backwards from `end`; the value 0 has no digits.

constexpr usize MAX_DIGITS = 22;  // 64 bits in octal
constexpr u32 GROUP_DIGITS = 4;
constexpr u32 GROUP_BASE = 10000;

void emit_four_digits(char* end, u32 value) {
    for (u32 i = 0; i < GROUP_DIGITS; ++i, value /= 10) *--end = static_cast<char>('0' + value % 10);
}

u32 emit_low_four_digits(char* end, u32 value) {
    emit_four_digits(end, value % GROUP_BASE);
    return value / GROUP_BASE;
}

// Long multiplication in base 10000, which needs no 64-bit division: the value is four 16-bit limbs, and each row
// holds one group of four digits from the limbs' weights 1, 6'5536, 42'9496'7296 and 281'4749'7671'0656.
char* emit_decimal(char* end, u64 value) {
    static constexpr u16 weights[4][4] = {{1, 5536, 7296, 656}, {0, 6, 9496, 7671}, {0, 0, 42, 4749}, {0, 0, 0, 281}};
    char* first = end;
    u32 carry = 0;
    for (const auto& row : weights) {
        for (u32 limb = 0; limb < count_of(row); ++limb) carry += u32{row[limb]} * static_cast<u16>(value >> 16 * limb);
        carry = emit_low_four_digits(first, carry);
        first -= GROUP_DIGITS;
    }
    emit_four_digits(first, carry);
    first -= GROUP_DIGITS;
    while (first < end && *first == '0') ++first;
    return first;
}

char* emit_bit_groups(char* end, u64 value, u32 bits, bool lower_case) {
    const char case_bit = lower_case ? 'a' - 'A' : 0;
    for (; value != 0; value >>= bits) *--end = static_cast<char>("0123456789ABCDEF"[value % (1U << bits)] | case_bit);
    return end;
}

char* emit_digits(char* end, u64 value, char conversion) {
    switch (conversion) {
    case 'o': return emit_bit_groups(end, value, 3, false);
    case 'X': return emit_bit_groups(end, value, 4, false);
    case 'x': return emit_bit_groups(end, value, 4, true);
    default: return emit_decimal(end, value);
    }
}

// Numbers

u64 take_unsigned(length_modifier length, va_list& arguments) {
    if (length >= length_modifier::l) return va_arg(arguments, u64);
    const u32 value = va_arg(arguments, u32);
    if (length == length_modifier::hh) return static_cast<u8>(value);
    return length == length_modifier::h ? static_cast<u16>(value) : value;
}

i64 take_signed(length_modifier length, va_list& arguments) {
    if (length >= length_modifier::l) return va_arg(arguments, i64);
    const int value = va_arg(arguments, int);
    if (length == length_modifier::hh) return static_cast<i8>(value);
    return length == length_modifier::h ? static_cast<i16>(value) : value;
}

// `prefix` is the sign. A hexadecimal number has none, and may have "0x" in its place.
void put_number(output& out, const directive& how, u64 magnitude, const char* prefix) {
    char scratch[MAX_DIGITS];
    const char* digits = emit_digits(scratch + MAX_DIGITS, magnitude, how.conversion);
    const i64 digit_count = scratch + MAX_DIGITS - digits;

    i64 precision = max(how.precision < 0 ? 1 : how.precision, digit_count);
    if (how.alternate) {
        if (how.conversion == 'o' && precision == digit_count) ++precision;
        if (how.conversion == 'x' && precision > 0) prefix = "0x";
        if (how.conversion == 'X' && precision > 0) prefix = "0X";
    }
    const auto prefix_length = static_cast<i64>(strlen(prefix));
    if (how.zero_pad) precision = max(precision, how.width - prefix_length);

    how.pad_before(out, prefix_length + precision);
    out.put(prefix, prefix_length);
    out.repeat('0', precision - digit_count);
    out.put(digits, digit_count);
    how.pad_after(out, prefix_length + precision);
}

void put_signed(output& out, const directive& how, i64 value) {
    if (value < 0) return put_number(out, how, -static_cast<u64>(value), "-");
    put_number(out, how, static_cast<u64>(value), how.plus ? "+" : how.space ? " " : "");
}

void put_pointer(output& out, directive how, const void* pointer) {
    how.conversion = 'x';
    if (how.precision < 0) how.precision = 2 * sizeof pointer;
    put_number(out, how, address_of(pointer), "");
}

// Text

void put_bytes(output& out, const directive& how, const char* bytes, usize size) {
    const auto length = static_cast<i64>(size);
    how.pad_before(out, length);
    out.put(bytes, length);
    how.pad_after(out, length);
}

// Converts as many whole characters as fit into `limit` bytes. It reads no unit that it could not use, so a text that
// the limit ends needs no terminator.
void convert_utf16(output& out, const char16_t* text, usize limit) {
    for (usize room = limit; room > 0 && *text != 0;) {
        char32_t character = *text++;
        if (is_high_surrogate(character)) {
            if (room < UTF8_MAX_LENGTH) return;
            if (is_low_surrogate(*text)) character = join_surrogates(character, *text++);
        }
        if (is_surrogate(character)) character = REPLACEMENT_CHARACTER;
        if (utf8_length(character) > room) return;
        room -= utf8_length(character);
        out.put_utf8(character);
    }
}

void put_wide_text(output& out, const directive& how, const char16_t* text) {
    output counter(nullptr, 0);
    convert_utf16(counter, text, how.text_limit());
    const int length = counter.finish();
    how.pad_before(out, length);
    convert_utf16(out, text, how.text_limit());
    how.pad_after(out, length);
}

void put_text(output& out, const directive& how, const void* text) {
    if (!text) {
        static constexpr char null_text[] = "(null)";
        const usize length = sizeof null_text - 1;
        return put_bytes(out, how, null_text, how.text_limit() >= length ? length : 0);
    }
    if (how.length == length_modifier::l) return put_wide_text(out, how, static_cast<const char16_t*>(text));
    const auto* bytes = static_cast<const char*>(text);
    put_bytes(out, how, bytes, strnlen(bytes, how.text_limit()));
}

void put_character(output& out, directive how, int character) {
    how.precision = -1;
    const char16_t units[] = {static_cast<char16_t>(character), 0};
    if (how.length == length_modifier::l) return put_wide_text(out, how, units);
    const auto byte = static_cast<char>(character);
    put_bytes(out, how, &byte, 1);
}

// False for a conversion that we do not know.
bool convert(output& out, const directive& how, va_list& arguments) {
    switch (how.conversion) {
    case 'c': put_character(out, how, va_arg(arguments, int)); return true;
    case 's': put_text(out, how, va_arg(arguments, const void*)); return true;
    case 'p': put_pointer(out, how, va_arg(arguments, const void*)); return true;
    case 'd':
    case 'i': put_signed(out, how, take_signed(how.length, arguments)); return true;
    case 'o':
    case 'u':
    case 'x':
    case 'X': put_number(out, how, take_unsigned(how.length, arguments), ""); return true;
    default: return false;
    }
}

}  // namespace

int format_va(char* buffer, usize size, const char* format, va_list arguments) {
    output out(buffer, size);
    va_list remaining;
    va_copy(remaining, arguments);
    while (*format != '\0') {
        const char byte = *format++;
        if (byte != '%' || skip_prefix(format, "%")) {
            out.put(byte);
        } else if (!convert(out, read_directive(format, remaining), remaining)) {
            break;
        }
    }
    va_end(remaining);
    return out.finish();
}

int format_to_buffer(char* buffer, usize size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = format_va(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}

void fatal_error_fmt(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const auto needed =
        static_cast<usize>(format_va(fatal_message_buffer, sizeof fatal_message_buffer, format, arguments));
    va_end(arguments);

    const usize length = min(needed, sizeof fatal_message_buffer - 1);
    if (length > 0 && fatal_message_buffer[length - 1] == '\n') fatal_message_buffer[length - 1] = '\0';
    fatal_error(fatal_message_buffer);
}

}  // namespace quern
