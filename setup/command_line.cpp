#include "setup/command_line.h"

#include "lib/option_scan.h"
#include "setup/segments.h"
#include "setup/zero_page.h"

namespace quern {

struct old_command_line_record {
    u16 magic;
    u16 offset;
};
extern "C" const old_command_line_record old_command_line;

namespace {

constexpr u16 OLD_COMMAND_LINE_MAGIC = 0xa33f;
// Where such a loader takes the setup to end up.
constexpr u16 OLD_SETUP_SEGMENT = 0x9000;

u32 if_reachable(u32 line) { return line < MiB ? line : 0; }

u8 read_line(uptr line, u32 offset) {
    return peek<u8>({.offset = static_cast<u16>(line % PARAGRAPH_SIZE + offset),
                     .segment = static_cast<u16>(line / PARAGRAPH_SIZE)});
}

}  // namespace

void adopt_old_command_line() {
    setup_header& header = setup_zero_page.hdr;
    if (header.cmd_line_ptr != 0 || old_command_line.magic != OLD_COMMAND_LINE_MAGIC) return;
    const bool moves_with_setup = old_command_line.offset < header.setup_move_size;
    header.cmd_line_ptr =
        linear_address(moves_with_setup ? setup_segment() : OLD_SETUP_SEGMENT, old_command_line.offset);
}

int rm_scan_option_value(u32 line, const char* key, char* buffer, int size) {
    return scan_for_value<read_line>(if_reachable(line), key, buffer, size);
}

int rm_scan_option_flag(u32 line, const char* word) { return scan_for_flag<read_line>(if_reachable(line), word); }

int rm_find_option_value(const char* key, char* buffer, int size) {
    return rm_scan_option_value(setup_zero_page.hdr.cmd_line_ptr, key, buffer, size);
}

int rm_find_option_flag(const char* word) { return rm_scan_option_flag(setup_zero_page.hdr.cmd_line_ptr, word); }

}  // namespace quern
