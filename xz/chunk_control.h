// The control byte that opens an LZMA2 chunk. Each kind of LZMA chunk also resets what the kinds before it reset, and
// its low bits are the top of the decoded size.
#pragma once

#include "lib/types.h"

namespace quern::xz {

constexpr u8 END_MARK = 0x00;
constexpr u8 STORED_WITH_NEW_DICTIONARY = 0x01;
constexpr u8 STORED = 0x02;
constexpr u8 LZMA = 0x80;
constexpr u8 LZMA_WITH_NEW_MODEL = 0xa0;
constexpr u8 LZMA_WITH_NEW_PROPERTIES = 0xc0;
constexpr u8 LZMA_WITH_NEW_DICTIONARY = 0xe0;
constexpr usize DECODED_SIZE_BITS = 0x1f;

}  // namespace quern::xz
