// Messages on the firmware's console. Printing allocates nothing, so it still works when memory has run out.
#pragma once

#include "firmware-stub/uefi/base.h"

// A format may begin with the byte 1 and a digit, its level; the byte 1 and a 'c' stand for no level.
#define STUB_ERROR "\0013ERROR: "
#define STUB_WARNING "\0014WARNING: "
#define STUB_INFO "\0016"

namespace quern {

constexpr i32 LOG_LEVEL_QUIET = 4;
constexpr i32 LOG_LEVEL_DEFAULT = 7;
constexpr i32 LOG_LEVEL_DEBUG = 10;

// Messages of a level below this are printed, and those without a level.
extern i32 stub_log_level;

// Returns the length of the formatted text: 0 when it was filtered out, -1 when it had to be cut.
i32 stub_print(const char* format, ...);

// Prints the message on the way to returning the status.
inline efi_status reported(efi_status status, const char* message) {
    stub_print(message);
    return status;
}

// A byte that starts no valid sequence is shown as Latin-1.
void conout_write_utf8(const char* text);
efi_status conout_write_utf16(const char16_t* text);

}  // namespace quern
