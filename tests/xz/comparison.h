// Runs our decoder, and holds it against liblzma. The tests and the fuzzer share this.
#pragma once

#include <string>

#include "tools/bytes.h"
#include "xz/xz.h"

namespace quern::xz {

// What the decoder's allocator has left. It hands out dirty memory.
extern usize heap_room;

struct outcome {
    result status;
    usize consumed;
    bytes output;
};

// Input and output each get an allocation of just their size, so the sanitizer sees any step outside.
outcome decode(byte_view stream, usize room);

// The stream starts `distance` bytes behind the start of the output, in one area.
outcome decode_in_place(byte_view stream, usize distance, usize room);

// Makes the CRCs of the stream's header, its first block's header, its index and its footer right, as far as those can
// be found, so that damage reaches the tests behind them.
bytes with_checksums_repaired(bytes stream);

// Gives any bytes to both decoders, as they are and with their checksums repaired. Empty when the two give the same or
// both refuse; ours alone may refuse a stream as unsupported. It also lets our output run over the input, where only
// the sanitizers can object.
std::string misbehaviour(byte_view stream, usize room);

}  // namespace quern::xz
