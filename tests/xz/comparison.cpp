/*
 * Runs the decoder on buffers that show up its mistakes, and compares its verdict with liblzma's.
 * decode and decode_in_place differ only in how they lay out memory before they call run;
 * misbehaviour uses both, on the bytes as given and with their checksums repaired. It also
 * supplies the allocate and release functions that the decoder links against, with heap_room as a
 * shared limit that a test can lower. The arena for liblzma is one static mapping, used afresh by
 * each call and so by one at a time.
 */
#include "tests/xz/comparison.h"

#include <lzma.h>
#include <sys/mman.h>

#include <algorithm>
#include <memory_resource>
#include <optional>
#include <stdexcept>

#include "lib/arithmetic.h"
#include "lib/diagnostics.h"
#include "xz/allocator.h"

namespace quern {

// The decoder's code can only report a warning by calling this, and here that ends the test with
// an exception.
void warn_message(const char* message) { throw std::logic_error(message); }

namespace xz {
namespace {

// Fills memory before the decoder sees it. Code that counts on zeros would meet this value
// instead, and the same one in every run.
constexpr u8 DIRT = 0xa5;

outcome run(buffers io) {
    // The table must exist before a decoder runs. A static initializer fills it on the first call
    // and not again.
    [[maybe_unused]] static const bool has_table = (init_crc32_table(), true);
    decoder* state = create_decoder();
    if (!state) return {result::out_of_memory};
    const result status = run_decoder(state, io);
    release_decoder(state);
    // run_decoder advances the positions in io. Only the bytes up to the output position are
    // copied, so the filling behind them never reaches a comparison.
    return {status, io.in_position, bytes(io.out, io.out + io.out_position)};
}

// A damaged header may ask liblzma for a dictionary of 4 GiB. Mapped pages cost nothing until they are touched, while
// the sanitizer's heap would mark them all.
std::pmr::monotonic_buffer_resource vast_arena() {
    constexpr usize SIZE = 8 * GiB;
    static void* const pages =
        mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    // Built right in the caller's variable, as the resource cannot be copied. Each new one starts
    // again at the first page, so nothing from an earlier call may still be in use.
    return {pages, SIZE};
}

std::optional<outcome> decode_with_liblzma(byte_view stream, usize room) {
    auto arena = vast_arena();
    // Freeing does nothing, as the arena drops everything at once. The pages may hold what earlier
    // calls left there.
    const lzma_allocator allocator = {
        .alloc = [](void* from, usize count,
                    usize size) { return static_cast<decltype(arena)*>(from)->allocate(count * size); },
        .free = [](void*, void*) {},
        .opaque = &arena};
    u64 memory_limit = UINT64_MAX;
    usize consumed = 0;
    usize written = 0;
    // The spare byte tells a full output from one that is too long: with room for 100, a stream of
    // 101 bytes decodes but is refused below for having written more than the room.
    bytes output(room + 1);
    const lzma_ret status = lzma_stream_buffer_decode(&memory_limit, 0, &allocator, stream.data(), &consumed,
                                                      stream.size(), output.data(), &written, output.size());
    if (status != LZMA_OK || written > room) return std::nullopt;
    output.resize(written);
    return outcome{result::stream_end, consumed, output};
}

// The order matters: unsupported streams go first, as liblzma may well accept them. Any other
// failure of ours counts as a refusal, whatever its reason, and only when both accept are the end
// of the stream and the output compared.
std::string disagreement(byte_view stream, usize room) {
    const outcome ours = decode(stream, room);
    const std::optional<outcome> theirs = decode_with_liblzma(stream, room);
    if (ours.status == result::unsupported_options) return "";
    if (ours.status != result::stream_end) return theirs ? "we refuse what liblzma accepts" : "";
    if (!theirs) return "we accept what liblzma refuses";
    if (ours.consumed != theirs->consumed) return "the stream ends elsewhere for liblzma";
    return ours.output == theirs->output ? "" : "the output differs from liblzma's";
}

}  // namespace

usize heap_room = 64 * KiB - 1;

void* allocate(usize size) {
    // The limit applies to each request by itself, and nothing is subtracted from it.
    if (size > heap_room) return nullptr;
    // fill_n returns the end of what it filled, so the size is taken off again to get back to the
    // start.
    return std::fill_n(new u8[size], size, DIRT) - size;
}

void release(void* memory) { delete[] static_cast<u8*>(memory); }

outcome decode(byte_view stream, usize room) {
    const bytes in(stream.begin(), stream.end());
    bytes out(room, DIRT);
    return run({.in = in.data(), .in_size = in.size(), .out = out.data(), .out_size = room});
}

// The area ends where the stream ends, but the decoder is told the caller's room, which may be
// larger. Then only the distance keeps its writes inside.
outcome decode_in_place(byte_view stream, usize distance, usize room) {
    bytes area(distance + stream.size(), DIRT);
    std::ranges::copy(stream, area.data() + distance);
    return run({.in = area.data() + distance, .in_size = stream.size(), .out = area.data(), .out_size = room});
}

bytes with_checksums_repaired(bytes stream) {
    constexpr usize FRAME = LZMA_STREAM_HEADER_SIZE;
    if (stream.size() < 2 * FRAME) return stream;
    const auto seal = [&](usize crc_at, usize first, usize size) {
        store(&stream[crc_at], lzma_crc32(&stream[first], size, 0));
    };
    const auto seal_record = [&](usize first, usize size) { seal(first + size, first, size); };

    constexpr usize MAGIC_SIZE = 6;
    constexpr usize FLAGS_SIZE = 2;
    seal_record(MAGIC_SIZE, FLAGS_SIZE);

    // Both of these sizes are stored in words, and without the CRC.
    const usize footer = stream.size() - FRAME;
    // The format stores the full size in words, less one, so leaving out the +1 leaves out the
    // four bytes of CRC. A stored 2 means 8 bytes to check, with their CRC at 12 + 8 = 20.
    const usize header_size = stream[FRAME] * sizeof(u32);
    const usize index_size = load<u32>(&stream[footer + sizeof(u32)]) * sizeof(u32);
    // The sizes may be damaged, so each is used only if its record starts and ends between the two
    // frames. A CRC written here can run up to three bytes into the footer, but those belong to
    // the footer's own CRC, which is written last.
    if (header_size > 0 && FRAME + header_size < footer) seal_record(FRAME, header_size);
    if (FRAME + index_size < footer) seal_record(footer - sizeof(u32) - index_size, index_size);
    seal(footer, footer + sizeof(u32), sizeof(u32) + FLAGS_SIZE);
    return stream;
}

std::string misbehaviour(byte_view stream, usize room) {
    const bytes repaired = with_checksums_repaired({stream.begin(), stream.end()});
    // The results are dropped, since output that runs over its input may come out as anything. The
    // room equals the area's size, so a decoder that keeps to it stays within the allocation.
    for (const usize distance : {usize{0}, stream.size(), room}) {
        decode_in_place(repaired, distance, distance + stream.size());
    }
    if (std::string fault = disagreement(stream, room); !fault.empty()) return fault;
    // If the repair changed nothing, a second comparison would only repeat the first.
    if (std::ranges::equal(stream, repaired)) return "";
    const std::string fault = disagreement(repaired, room);
    return fault.empty() ? "" : "with the checksums repaired, " + fault;
}

}  // namespace xz
}  // namespace quern
