// LZMA2: a row of chunks, each LZMA or stored as it is, that may reset the dictionary and the model.
#pragma once

#include "xz/cursors.h"
#include "xz/lzma_model.h"
#include "xz/xz.h"

namespace quern::xz {

// Decodes up to the end mark, and takes that too.
[[nodiscard]] result decode_lzma2(lzma_model& model, u32 dictionary_size, reader& in, writer& out);

}  // namespace quern::xz
