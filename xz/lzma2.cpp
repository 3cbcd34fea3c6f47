/*
 * Works through a row of chunks with one chunk_decoder, whose two flags carry over what later
 * chunks may build on. A control byte first settles the dictionary, then sends its chunk to a
 * plain copy or to decode_lzma. Both paths move the caller's cursors by the whole chunk, so the
 * next control byte lies just behind it.
 */
#include "xz/lzma2.h"

#include "lib/memory.h"
#include "xz/chunk_control.h"
#include "xz/lzma.h"

namespace quern::xz {
namespace {

// The end mark, the smallest index and the footer follow every chunk of a whole stream. So the LZMA decoder's reading
// ahead needs no careful path for the last bytes: an input that has no room for it is cut.
constexpr usize MIN_BYTES_BEHIND_CHUNK = 1 + 8 + 12;
static_assert(LZMA_READ_AHEAD <= MIN_BYTES_BEHIND_CHUNK);

class chunk_decoder {
public:
    chunk_decoder(lzma_model& model, u32 dictionary_size, reader& in, writer& out)
        : model_(model), in_(in), out_(out), window_{.start = nullptr, .size = dictionary_size} {}

    result decode(u8 control) {
        if (control == STORED_WITH_NEW_DICTIONARY || control >= LZMA_WITH_NEW_DICTIONARY) {
            window_.start = out_.next();
            has_dictionary_ = true;
            // A new dictionary voids the old properties too: after a stored chunk with 0x01, the
            // next LZMA chunk needs a control byte of at least 0xc0.
            has_properties_ = false;
        }
        if (!has_dictionary_) return result::corrupt_data;
        if (control >= LZMA) return decode_packed(control);
        return control <= STORED ? copy_stored() : result::corrupt_data;
    }

private:
    // Big-endian, less one.
    usize read_size() { return usize{__builtin_bswap16(in_.read<u16>())} + 1; }

    result copy_stored() {
        const usize size = read_size();
        const u8* from = in_.take(size);
        u8* to = out_.take(size);
        if (in_.failed() || !to) return result::no_progress;
        // Input and output may share one area, so the two ranges can overlap.
        memmove(to, from, size);
        return result::ok;
    }

    result decode_packed(u8 control) {
        lzma_chunk chunk;
        // Control 0x81 with the size bytes 0x12 0x34 gives 0x10000 + 0x1234 + 1 = 70197 bytes.
        chunk.out_size = ((control & DECODED_SIZE_BITS) << 16) + read_size();
        chunk.in_size = read_size();
        if (control >= LZMA_WITH_NEW_PROPERTIES) has_properties_ = model_.set_properties(in_.read());
        if (!has_properties_) return result::corrupt_data;
        if (control >= LZMA_WITH_NEW_MODEL) model_.reset();

        chunk.in = in_.take(chunk.in_size);
        chunk.out = out_.take(chunk.out_size);
        if (in_.failed() || in_.left() < MIN_BYTES_BEHIND_CHUNK || !chunk.out) return result::no_progress;
        return decode_lzma(model_, window_, chunk) ? result::ok : result::corrupt_data;
    }

    lzma_model& model_;
    reader& in_;
    writer& out_;
    dictionary window_;
    bool has_dictionary_ = false;
    bool has_properties_ = false;
};

}  // namespace

result decode_lzma2(lzma_model& model, u32 dictionary_size, reader& in, writer& out) {
    chunk_decoder chunks(model, dictionary_size, in, out);
    for (u8 control = in.read(); control != END_MARK; control = in.read()) {
        if (const result status = chunks.decode(control); status != result::ok) return status;
    }
    // A read past the end gives 0, which equals END_MARK, so only the failed flag tells a cut
    // input from a real end mark.
    return in.failed() ? result::no_progress : result::ok;
}

}  // namespace quern::xz
