// The .xz container: a header, the blocks, an index of their sizes and a footer.
#include "xz/allocator.h"
#include "xz/block.h"
#include "xz/crc32.h"
#include "xz/xz.h"

namespace quern::xz {

// Nothing constructs the model. decode_lzma2 starts without properties, so its first LZMA chunk
// has to set them and reset the chances before any are used.
struct decoder {
    lzma_model model;
};

namespace {

constexpr u8 HEADER_MAGIC[] = {0xfd, '7', 'z', 'X', 'Z', 0};
constexpr u16 FOOTER_MAGIC = 'Y' | 'Z' << 8;
constexpr u8 INDEX_MARK = 0;

struct stream_flags {
    u8 reserved;
    check_type check;

    bool operator==(const stream_flags&) const = default;
};

struct [[gnu::packed]] stream_footer {
    u32 crc;
    u32 index_words;  // without the index's CRC
    stream_flags flags;
    u16 magic;
};
static_assert(sizeof(stream_footer) == 12);

// There is no room for a list of any number of blocks, and in place their headers are gone by the time that the index
// is read. So the blocks and the index are each summed up, and the sums compared.
struct block_summary {
    u64 count;
    u64 unpadded;
    u64 decoded;
    u32 crc;

    void add(const block_sizes& sizes) {
        ++count;
        unpadded += sizes.unpadded;
        decoded += sizes.decoded;
        // The sums alone would take sizes 10 and 20 for 15 and 15, or for 20 and 10. The chained
        // CRC depends on each value and on their order.
        crc = crc32(&sizes, sizeof sizes, crc);
    }

    bool operator==(const block_summary&) const = default;
};

result read_header(reader& in, stream_flags& flags) {
    for (const u8 letter : HEADER_MAGIC) {
        if (in.read() != letter) return in.failed() ? result::no_progress : result::wrong_magic;
    }
    flags = in.read<stream_flags>();
    // The CRC is compared before the flags are judged, so damaged flags count as corrupt and not
    // as unsupported.
    if (in.read<u32>() != crc32(&flags, sizeof flags)) return result::corrupt_data;
    return flags.reserved == 0 && flags.check <= check_type::crc32 ? result::ok : result::unsupported_options;
}

bool index_agrees(reader& in, const block_summary& blocks) {
    const u8* const start = in.next();
    if (in.read() != INDEX_MARK || in.read_number() != blocks.count) return false;
    // The count has already matched, so this loop is bounded by the blocks really decoded and not
    // by what the index claims.
    block_summary listed = {};
    while (listed.count < blocks.count) listed.add({.unpadded = in.read_number(), .decoded = in.read_number()});
    if (listed != blocks || !in.skip_padding(start)) return false;
    // Covers the index from its mark through the padding, so it must be taken before the stored
    // CRC moves the cursor on.
    const u32 crc = crc32(start, static_cast<usize>(in.next() - start));
    return in.read<u32>() == crc;
}

bool footer_agrees(reader& in, stream_flags flags, usize index_size) {
    // The index size includes its CRC, which the - 1 takes off again: 8 bytes make 2 words, stored
    // as 1. The footer's own CRC spans the words and the flags, which lie side by side.
    const auto footer = in.read<stream_footer>();
    return footer.magic == FOOTER_MAGIC && footer.flags == flags &&
           footer.index_words == index_size / sizeof(u32) - 1 &&
           footer.crc == crc32(&footer.index_words, sizeof footer.index_words + sizeof footer.flags);
}

result decode_stream(lzma_model& model, reader& in, writer& out) {
    stream_flags flags;
    if (const result status = read_header(in, flags); status != result::ok) return status;

    block_summary blocks = {};
    // The first byte tells a block from the index, and is only peeked at, since decode_block and
    // index_agrees each start from it.
    while (in.left() > 0 && *in.next() != INDEX_MARK) {
        block_sizes sizes;
        if (const result status = decode_block(model, flags.check, in, out, sizes); status != result::ok) return status;
        blocks.add(sizes);
    }

    const usize left_at_index = in.left();
    // The && matters for its order: in.left() must be read after index_agrees has moved the
    // cursor, so that the difference is the size of the index.
    const bool whole = index_agrees(in, blocks) && footer_agrees(in, flags, left_at_index - in.left());
    // Reads past the end give zeros, so the failed flag has the last word. An input cut in the
    // index or footer ends as corrupt_data, not no_progress.
    return whole && !in.failed() ? result::stream_end : result::corrupt_data;
}

}  // namespace

decoder* create_decoder() { return static_cast<decoder*>(allocate(sizeof(decoder))); }

result run_decoder(decoder* state, buffers& io) {
    reader in(io.in + io.in_position, io.in_size - io.in_position);
    writer out(io.out + io.out_position, io.out_size - io.out_position);
    const result status = decode_stream(state->model, in, out);
    // On failure both positions stay as they were, though output may already have been written
    // behind out_position.
    if (status == result::stream_end) {
        io.in_position = static_cast<usize>(in.next() - io.in);
        io.out_position = static_cast<usize>(out.next() - io.out);
    }
    return status;
}

void release_decoder(decoder* state) { release(state); }

}  // namespace quern::xz
