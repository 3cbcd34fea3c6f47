#include "tools/payload.h"

#include <lzma.h>

#include <memory>
#include <stdexcept>

#include "lib/arithmetic.h"
#include "xz/chunk_control.h"
#include "xz/xz.h"

namespace quern {
namespace {

constexpr u32 PRESET = 9;
// It costs nothing at boot: the output is the decoder's dictionary.
constexpr u32 DICTIONARY_SIZE = 128 * MiB;
constexpr usize PROGRESS_STEP = 256 * KiB;

void check(lzma_ret result) {
    if (result == LZMA_OK || result == LZMA_STREAM_END) return;
    if (result == LZMA_MEM_ERROR) throw std::runtime_error("not enough memory to compress the kernel");
    throw std::runtime_error("liblzma failed with code " + std::to_string(result));
}

void start_encoder(lzma_stream& stream) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, PRESET);
    options.dict_size = DICTIONARY_SIZE;
    const lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN}};
    // Only the streaming encoder leaves the size fields out of the block header.
    check(lzma_stream_encoder(&stream, filters, LZMA_CHECK_CRC32));
}

struct chunk_sizes {
    u64 stored;  // with the header
    u64 decoded;
};

chunk_sizes measure_chunk(const u8* header) {
    // A size is stored big-endian, less one.
    const auto size_at = [header](usize offset) { return u64{__builtin_bswap16(load<u16>(header + offset))} + 1; };
    const u8 control = header[0];
    if (control < xz::LZMA) return {.stored = 3 + size_at(1), .decoded = size_at(1)};
    const u64 header_size = control >= xz::LZMA_WITH_NEW_PROPERTIES ? 6 : 5;
    return {.stored = header_size + size_at(3), .decoded = ((control & xz::DECODED_SIZE_BITS) << 16) + size_at(1)};
}

}  // namespace

bytes pack_payload(byte_view file, const progress_report& report) {
    lzma_stream stream = LZMA_STREAM_INIT;
    const std::unique_ptr<lzma_stream, decltype(&lzma_end)> owner(&stream, lzma_end);
    start_encoder(stream);

    bytes payload;
    u8 piece[64 * KiB];
    stream.next_in = file.data();
    for (lzma_ret result = LZMA_OK; result != LZMA_STREAM_END;) {
        const usize left = file.size() - stream.total_in;
        stream.avail_in = min(left, PROGRESS_STEP);
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        result = lzma_code(&stream, left == 0 ? LZMA_FINISH : LZMA_RUN);
        check(result);
        append(payload, {piece, stream.next_out});
        if (report) report(stream.total_in);
    }
    append(payload, bytes_of(low_half(file.size())));
    return payload;
}

// The chunk headers say exactly how reading and writing advance. Within a chunk we assume the worst, that all of its
// output is written before any of its input is read; that gives away at most the 64 KiB that a chunk can store.
u64 in_place_distance(byte_view payload) {
    u64 read = LZMA_STREAM_HEADER_SIZE + lzma_block_header_size_decode(payload[LZMA_STREAM_HEADER_SIZE]);
    u64 written = xz::MAX_OVERSHOOT;
    u64 distance = 0;
    while (payload[read] != xz::END_MARK) {
        const chunk_sizes chunk = measure_chunk(&payload[read]);
        written += chunk.decoded;
        if (written > read) distance = max(distance, written - read);
        read += chunk.stored;
    }
    return distance;
}

}  // namespace quern
