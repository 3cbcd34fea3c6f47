// Finding words on the kernel command line, for the 16-bit and the 64-bit code.
//
// A word is a run of bytes above the blank; there is no quoting. The two sides differ only in how they reach the line:
// `read(address, offset)` gives the byte that lies `offset` bytes into the line at `address`.
#pragma once

#include "lib/arithmetic.h"
#include "lib/pc.h"

namespace quern {

constexpr int NO_OPTION = -1;

using line_reader = u8 (*)(uptr address, u32 offset);

template <line_reader read>
class word_scanner {
public:
    // The window is what one real-mode segment can see of the line.
    explicit word_scanner(uptr line) : line_(line), window_(SEGMENT_SIZE - low_half(line % PARAGRAPH_SIZE)) {}

    // Stops at the start of the next word; false at the end of the line.
    bool find_word() {
        while (peek() != '\0' && !in_word()) ++offset_;
        return in_word();
    }

    void skip_word() {
        while (in_word()) ++offset_;
    }

    // Moves along the word as far as it agrees with the text; true when that was all of the text.
    bool match(const char* text) {
        for (; *text != '\0'; ++text, ++offset_) {
            if (!in_word() || peek() != static_cast<u8>(*text)) return false;
        }
        return true;
    }

    char take() { return static_cast<char>(read(line_, offset_++)); }
    bool in_word() const { return peek() > ' '; }
    bool in_window() const { return offset_ < window_; }
    int position() const { return static_cast<int>(offset_) + 1; }

private:
    u8 peek() const { return in_window() ? read(line_, offset_) : '\0'; }

    uptr line_;
    u32 window_;
    u32 offset_ = 0;
};

// The length of the value in the last word "key=value", or NO_OPTION. The buffer gets as much of the value as fits.
template <line_reader read>
int scan_for_value(uptr line, const char* key, char* buffer, int size) {
    if (line == 0) return NO_OPTION;
    int length = NO_OPTION;
    for (word_scanner<read> scanner(line); scanner.find_word(); scanner.skip_word()) {
        if (!scanner.match(key) || !scanner.match("=")) continue;
        for (length = 0; scanner.in_word(); ++length) {
            const char byte = scanner.take();
            if (length < size - 1) buffer[length] = byte;
        }
    }
    if (size > 0) buffer[min(max(length, 0), size - 1)] = '\0';
    return length;
}

// The position of the first word equal to `word`, counted from 1; 0 when there is none, NO_OPTION without a line.
template <line_reader read>
int scan_for_flag(uptr line, const char* word) {
    if (line == 0) return NO_OPTION;
    for (word_scanner<read> scanner(line); scanner.find_word(); scanner.skip_word()) {
        const int position = scanner.position();
        // A word that the window cuts off might have gone on.
        if (scanner.match(word) && scanner.in_window() && !scanner.in_word()) return position;
    }
    return 0;
}

}  // namespace quern
