#include "xz/block.h"

#include "xz/bcj.h"
#include "xz/crc32.h"
#include "xz/lzma2.h"

namespace quern::xz {
namespace {

// The header's flags. We know one filter that may stand before LZMA2, so the count of such filters is one bit.
constexpr u8 HAS_SECOND_FILTER = 0x01;
constexpr u8 HAS_PACKED_SIZE = 0x40;
constexpr u8 HAS_DECODED_SIZE = 0x80;
constexpr u8 KNOWN_FLAGS = HAS_SECOND_FILTER | HAS_PACKED_SIZE | HAS_DECODED_SIZE;

constexpr u8 X86_FILTER = 0x04;
constexpr u8 LZMA2_FILTER = 0x21;
constexpr u8 LARGEST_DICTIONARY = 40;

constexpr u64 NOT_STATED = UINT64_MAX;

struct block_header {
    u64 packed_size;
    u64 decoded_size;
    u32 dictionary_size;
    bool has_bcj;
};

bool agrees(u64 stated, u64 found) { return stated == NOT_STATED || stated == found; }

// 4 KiB, 6 KiB, 8 KiB, 12 KiB and so on.
u32 dictionary_size_of(u8 code) { return code == LARGEST_DICTIONARY ? UINT32_MAX : (2 + code % 2U) << (code / 2 + 11); }

bool read_filter(reader& fields, u8 id, u8 property_size) {
    return fields.read() == id && fields.read() == property_size;
}

result parse_header(reader fields, block_header& header) {
    const u8 flags = fields.read();
    if (flags & ~KNOWN_FLAGS) return result::unsupported_options;
    header.packed_size = flags & HAS_PACKED_SIZE ? fields.read_number() : NOT_STATED;
    header.decoded_size = flags & HAS_DECODED_SIZE ? fields.read_number() : NOT_STATED;
    header.has_bcj = flags & HAS_SECOND_FILTER;

    bool supported = (!header.has_bcj || read_filter(fields, X86_FILTER, 0)) && read_filter(fields, LZMA2_FILTER, 1);
    const u8 dictionary_code = fields.read();
    if (fields.failed()) return result::corrupt_data;
    // Anything but zeros in the padding would be a field from a later version of the format.
    while (fields.left() > 0) supported &= fields.read() == 0;
    if (!supported || dictionary_code > LARGEST_DICTIONARY) return result::unsupported_options;
    header.dictionary_size = dictionary_size_of(dictionary_code);
    return result::ok;
}

// The first byte counts the four-byte words before the header's CRC. It is not 0, which opens the index.
result read_header(reader& in, block_header& header) {
    const usize size = *in.next() * sizeof(u32);
    const u8* bytes = in.take(size);
    const u32 crc = in.read<u32>();
    if (in.failed()) return result::no_progress;
    if (crc != crc32(bytes, size)) return result::corrupt_data;
    return parse_header({bytes + 1, size - 1}, header);
}

}  // namespace

result decode_block(lzma_model& model, check_type check, reader& in, writer& out, block_sizes& sizes) {
    const u8* const start = in.next();
    block_header header;
    if (const result status = read_header(in, header); status != result::ok) return status;

    const u8* const packed = in.next();
    u8* const decoded = out.next();
    if (const result status = decode_lzma2(model, header.dictionary_size, in, out); status != result::ok) return status;
    sizes = {.unpadded = static_cast<u64>(in.next() - start), .decoded = static_cast<u64>(out.next() - decoded)};
    if (!agrees(header.packed_size, static_cast<u64>(in.next() - packed)) ||
        !agrees(header.decoded_size, sizes.decoded) || !in.skip_padding(start)) {
        return result::corrupt_data;
    }

    // Only now: until the block's last match, the output had to stay as the encoder saw it.
    if (header.has_bcj) undo_bcj(decoded, sizes.decoded);
    if (check == check_type::none) return result::ok;
    sizes.unpadded += sizeof(u32);
    return in.read<u32>() == crc32(decoded, sizes.decoded) ? result::ok : result::corrupt_data;
}

}  // namespace quern::xz
