// The payload: the kernel's file as one .xz stream, and behind it the file's length as a u32.
#pragma once

#include <functional>

#include "tools/bytes.h"

namespace quern {

// Told from time to time how many bytes of the file are done.
using progress_report = std::function<void(usize done)>;

bytes pack_payload(byte_view file, const progress_report& report = {});

// How far behind the start of the output the payload must start, so that decoding in place never writes over a byte
// that it has yet to read.
u64 in_place_distance(byte_view payload);

}  // namespace quern
