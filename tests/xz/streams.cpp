/*
 * Generates test data of different kinds and has liblzma pack it into complete .xz streams. encode
 * cuts the data into blocks, chunks_of turns each into raw LZMA2 chunks, and stream_of puts the
 * header, index and footer around them. Because the container is assembled piece by piece, a block
 * can hold chunks joined from several encoder runs, as one of the small_streams does. The raw
 * encoder and the block header both take their filters from filter_chain, and the two must agree
 * for a decoder to undo them.
 */
#include "tests/xz/streams.h"

#include <memory>
#include <random>
#include <stdexcept>

// The linker puts this behind the program's code.
extern "C" const char etext[];

namespace quern::xz {
namespace {

void check(lzma_ret result) {
    if (result != LZMA_OK) throw std::runtime_error("liblzma failed with code " + std::to_string(result));
}

// filters_ points at the object's own options_, and options_ points at the bytes behind
// how.earlier_data. So the object must not be copied, and the earlier data must outlive it.
class filter_chain {
public:
    explicit filter_chain(const settings& how)
        : filters_{how.first_filter, {LZMA_FILTER_LZMA2, &options_}, {LZMA_VLI_UNKNOWN}} {
        // The preset fills in the whole structure, so the separate settings have to come after it.
        lzma_lzma_preset(&options_, how.preset);
        options_.lc = how.lc;
        options_.lp = how.lp;
        options_.pb = how.pb;
        options_.dict_size = how.dictionary_size;
        options_.preset_dict = how.earlier_data.data();
        options_.preset_dict_size = low_half(how.earlier_data.size());
    }

    // liblzma reads a chain up to the first LZMA_VLI_UNKNOWN. Without a first filter that mark
    // stands in slot 0 and would end the chain at once, so the chain then starts at slot 1.
    lzma_filter* get() { return filters_[0].id == LZMA_VLI_UNKNOWN ? filters_ + 1 : filters_; }

private:
    lzma_options_lzma options_;
    lzma_filter filters_[3];
};

// Makes room at the stream's end.
u8* grow(bytes& stream, usize size) {
    stream.resize(stream.size() + size);
    // The pointer holds only until the stream is resized again, so callers fill the room at once.
    return stream.data() + stream.size() - size;
}

// Returns the block's unpadded size.
u64 append_block(bytes& stream, const block& content, const settings& how) {
    filter_chain filters(how);
    // The extra byte is the end mark, which content.chunks lacks.
    const usize packed_size = content.chunks.size() + 1;
    lzma_block header = {.check = how.check,
                         .compressed_size = how.size_fields ? packed_size : LZMA_VLI_UNKNOWN,
                         .uncompressed_size = how.size_fields ? content.data.size() : LZMA_VLI_UNKNOWN,
                         .filters = filters.get()};
    // Sets header.header_size, which the next line needs to make room.
    check(lzma_block_header_size(&header));
    check(lzma_block_header_encode(&header, grow(stream, header.header_size)));
    append(stream, content.chunks);
    // The new bytes are zeros: the first is the LZMA2 end mark, the rest pad the block to a
    // multiple of four. A stream of 45 bytes grows to 48, with one end mark and two bytes of
    // padding.
    stream.resize(align_up(stream.size() + 1, sizeof(u32)));

    const auto& data = content.data;
    if (how.check == LZMA_CHECK_CRC32) append(stream, bytes_of(lzma_crc32(data.data(), data.size(), 0)));
    if (how.check == LZMA_CHECK_CRC64) append(stream, bytes_of(lzma_crc64(data.data(), data.size(), 0)));
    return header.header_size + packed_size + lzma_check_size(how.check);
}

}  // namespace

bytes noise(usize size) {
    // The size is the seed, so equal sizes give equal bytes on every run.
    std::mt19937 random(low_half(size));
    bytes data(size);
    for (u8& byte : data) byte = static_cast<u8>(random());
    return data;
}

bytes echoes(usize size) {
    std::mt19937 random(low_half(size));
    // Small numbers as often as large ones.
    const auto any_scale = [&](u32 bits) { return random() % (2U << random() % bits); };
    bytes data;
    usize distances[4] = {};
    while (data.size() < size) {
        // any_scale(2) yields 0 to 3, which makes one to four literals. At least one must come
        // before the copy, or the modulo below would divide by zero.
        for (usize literals = 1 + any_scale(2); literals > 0; --literals) data.push_back(static_cast<u8>(random()));
        usize& distance = distances[random() % count_of(distances)];
        // Half of the rounds reuse an old distance. It stays valid because the data only grows.
        if (random() % 2) distance = any_scale(20) % data.size();
        // Copying byte by byte lets a copy run into its own output: after "ab", distance 1 and
        // length 4 add "abab".
        for (usize length = any_scale(9); length > 0; --length) data.push_back(data[data.size() - distance - 1]);
    }
    data.resize(size);
    return data;
}

bytes branches(usize size) {
    constexpr u8 telling_bytes[] = {0xe8, 0xe9, 0xe8, 0x00, 0xff, 0x00, 0xff, 0x01, 0xfe};
    bytes data = noise(size);
    // Multiples of 7 stay as they are. 14 is kept, while 15 becomes entry 15 % 9 = 6, which is
    // 0xff.
    for (u8& byte : data) byte = byte % 7 == 0 ? byte : telling_bytes[byte % count_of(telling_bytes)];
    return data;
}

bytes machine_code(usize size) {
    // There must be at least `size` bytes of mapped code before etext. The bytes change whenever
    // the program is built differently.
    const auto* first = at_address<const u8>(address_of(etext) - size);
    return {first, first + size};
}

bytes operator+(bytes first, const bytes& second) {
    append(first, second);
    return first;
}

bytes chunks_of(const bytes& data, const settings& how) {
    bytes chunks(lzma_block_buffer_bound(data.size()));
    usize size = 0;
    check(lzma_raw_buffer_encode(filter_chain(how).get(), nullptr, data.data(), data.size(), chunks.data(), &size,
                                 chunks.size()));
    // Dropping the end mark lets the chunks of several runs be joined; append_block puts one mark
    // after them all. Empty input leaves no chunks.
    chunks.resize(size - 1);
    return chunks;
}

bytes stream_of(const std::vector<block>& blocks, const settings& how) {
    const auto end_index = [](lzma_index* index) { lzma_index_end(index, nullptr); };
    const std::unique_ptr<lzma_index, decltype(end_index)> index(lzma_index_init(nullptr));
    lzma_stream_flags flags = {.check = how.check};

    bytes stream;
    check(lzma_stream_header_encode(&flags, grow(stream, LZMA_STREAM_HEADER_SIZE)));
    for (const block& content : blocks) {
        check(lzma_index_append(index.get(), nullptr, append_block(stream, content, how), content.data.size()));
    }
    // The index has its final size only after the last block, and the footer records that size, so
    // this must come before the footer is encoded.
    flags.backward_size = lzma_index_size(index.get());
    usize written = 0;
    check(lzma_index_buffer_encode(index.get(), grow(stream, flags.backward_size), &written, flags.backward_size));
    check(lzma_stream_footer_encode(&flags, grow(stream, LZMA_STREAM_HEADER_SIZE)));
    return stream;
}

bytes encode(const bytes& data, const settings& how, usize block_size) {
    std::vector<block> blocks;
    // block_size must not be zero, or `done` would never advance. 700 bytes in blocks of 300 give
    // 300, 300 and 100; empty data gives a stream without blocks.
    for (usize done = 0; done < data.size(); done += blocks.back().data.size()) {
        const bytes part(data.data() + done, data.data() + done + min(block_size, data.size() - done));
        blocks.push_back({chunks_of(part, how), part});
    }
    return stream_of(blocks, how);
}

std::vector<bytes> small_streams() {
    const bytes stored = noise(16);
    const bytes packed = stored + echoes(400);
    // The middle run takes `stored` as earlier data, so it continues the dictionary where the
    // other two reset it. The block's data below must join the same inputs in the same order: 16 +
    // 416 + 416 = 848 bytes.
    const bytes mixed_chunks =
        chunks_of(stored) + chunks_of(packed, {.lc = 0, .lp = 4, .earlier_data = stored}) + chunks_of(packed);
    return {
        encode({}),
        encode(echoes(3000) + branches(100), {.first_filter = BCJ}),
        // Without a check, damage that the chunks survive shows in the output.
        encode(echoes(2000), {.check = LZMA_CHECK_NONE}),
        encode(branches(100), {.first_filter = BCJ, .check = LZMA_CHECK_NONE}),
        stream_of({{mixed_chunks, stored + packed + packed}}, {.check = LZMA_CHECK_NONE}),
        encode(echoes(700), {.lc = 4, .pb = 4, .size_fields = true}, 300),
    };
}

}  // namespace quern::xz
