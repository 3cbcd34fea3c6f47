// From the payload to a kernel that is ready to run. Both the boot-protocol road and the UEFI road come through here.
#pragma once

#include "xz/xz.h"

namespace quern {

// It may halt, or return.
using decoder_error_handler = void (*)(const char* message);

constexpr u64 DECOMPRESSION_FAILED = ~u64{0};

// Decodes the kernel's file into the output buffer and moves its segments into place there. Returns the entry's offset
// in the buffer, or DECOMPRESSION_FAILED after telling the handler why. A file that cannot be placed is fatal.
u64 decompress_and_place_kernel(u8* output, decoder_error_handler on_error);

// The message for a decoder's result other than the stream's end.
const char* describe_decoder_failure(xz::result result);

}  // namespace quern
