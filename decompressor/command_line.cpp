#include "decompressor/command_line.h"

#include "image/zero_page.h"
#include "lib/option_scan.h"

namespace quern {
namespace {

u8 read_line(uptr line, u32 offset) { return at_address(line)[offset]; }

}  // namespace

u64 command_line_address() { return zero_page_pointer->command_line(); }

int scan_option_value(u64 line, const char* key, char* buffer, int size) {
    return scan_for_value<read_line>(line, key, buffer, size);
}

int scan_option_flag(u64 line, const char* word) { return scan_for_flag<read_line>(line, word); }

int find_option_value(const char* key, char* buffer, int size) {
    return scan_option_value(command_line_address(), key, buffer, size);
}

int find_option_flag(const char* word) { return scan_option_flag(command_line_address(), word); }

}  // namespace quern
