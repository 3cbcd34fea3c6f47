// Kinds of data, and streams that liblzma makes of them. A failure of liblzma throws.
#pragma once

#include <lzma.h>

#include "lib/arithmetic.h"
#include "tools/bytes.h"

namespace quern::xz {

bytes noise(usize size);
// Literals, and copies of every length from every distance, new and repeated.
bytes echoes(usize size);
// Call and jump opcodes so thick that they lie in each other's operands.
bytes branches(usize size);
// The running program's own.
bytes machine_code(usize size);

bytes operator+(bytes first, const bytes& second);

struct settings {
    u32 preset = 6;
    u32 lc = LZMA_LC_DEFAULT;
    u32 lp = LZMA_LP_DEFAULT;
    u32 pb = LZMA_PB_DEFAULT;
    u32 dictionary_size = 1 * MiB;
    byte_view earlier_data;                         // for chunks that go on from others
    lzma_filter first_filter = {LZMA_VLI_UNKNOWN};  // the one before LZMA2
    lzma_check check = LZMA_CHECK_CRC32;
    bool size_fields = false;
};

constexpr lzma_filter BCJ = {LZMA_FILTER_X86};

struct block {
    bytes chunks;  // without the end mark
    bytes data;
};

bytes chunks_of(const bytes& data, const settings& how = {});
bytes stream_of(const std::vector<block>& blocks, const settings& how = {});
bytes encode(const bytes& data, const settings& how = {}, usize block_size = SIZE_MAX);

// Small, and between them they have every field and every kind of symbol. None decodes to more than this:
constexpr usize SMALL_STREAM_ROOM = 4 * KiB;
std::vector<bytes> small_streams();

}  // namespace quern::xz
