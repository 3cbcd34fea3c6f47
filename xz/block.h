// One block of a stream: a header that names its filters, the packed data, and a check of the decoded data.
#pragma once

#include "xz/cursors.h"
#include "xz/lzma_model.h"
#include "xz/xz.h"

namespace quern::xz {

enum class check_type : u8 { none = 0, crc32 = 1 };

// What the index says of a block.
struct block_sizes {
    u64 unpadded;
    u64 decoded;
};

[[nodiscard]] result decode_block(lzma_model& model, check_type check, reader& in, writer& out, block_sizes& sizes);

}  // namespace quern::xz
