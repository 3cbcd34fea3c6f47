// LZMA: literals and matches, range coded under a model that lives on from chunk to chunk.
#pragma once

#include "xz/lzma_model.h"

namespace quern::xz {

// The input is tested once a symbol, so this many bytes behind a chunk must be readable. The longest symbol has 22
// modelled bits that cost 6.05 bits at worst and 26 even ones: 20 bytes. The range decoder peeks at one more.
constexpr usize LZMA_READ_AHEAD = 21;

// The output that matches may copy from.
struct dictionary {
    const u8* start;
    u32 size;
};

struct lzma_chunk {
    const u8* in;
    usize in_size;
    u8* out;
    usize out_size;
};

// True when exactly the chunk's input gives exactly its output. It writes nowhere else.
[[nodiscard]] bool decode_lzma(lzma_model& model, const dictionary& window, const lzma_chunk& chunk);

}  // namespace quern::xz
