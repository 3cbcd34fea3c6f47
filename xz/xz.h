// A single-call decoder for one .xz stream: LZMA2, with or without the x86 BCJ filter, checked by CRC32 or not at all.
//
// The output buffer is the dictionary. The input may lie at the far end of the area that the output grows into.
#pragma once

#include "lib/types.h"

namespace quern::xz {

enum class result : u32 {
    ok = 0,  // so far: a run never ends with it
    stream_end = 1,
    out_of_memory = 3,
    wrong_magic = 5,
    unsupported_options = 6,
    corrupt_data = 7,
    no_progress = 8,  // the input ended early, or the output is full
};

// The decoder may scribble this many bytes beyond what it has decoded so far, though never beyond the output's end.
// Decoding in place, the unread input must stay that far ahead.
constexpr usize MAX_OVERSHOOT = 32;

// A run starts at the two positions and, when it succeeds, leaves them behind what it has read and written.
struct buffers {
    const u8* in;
    usize in_position;
    usize in_size;
    u8* out;
    usize out_position;
    usize out_size;
};

struct decoder;

// Must come before the first run.
void init_crc32_table();

// Null when the allocator has no room.
decoder* create_decoder();
[[nodiscard]] result run_decoder(decoder* state, buffers& io);
void release_decoder(decoder* state);

}  // namespace quern::xz
