/*
 * Encodes data with liblzma or from single chunks, decodes it, and expects the same bytes back.
 * The tests vary the kind of data, the stream's settings, the length and the layout in memory;
 * most go through expect_round_trip, which also checks where the stream ends. The last two drive
 * the decoder directly, to see that it continues from given positions and that it can do without
 * memory.
 */
#include <gtest/gtest.h>

#include <utility>

#include "tests/xz/comparison.h"
#include "tests/xz/streams.h"
#include "tools/payload.h"

namespace quern::xz {
namespace {

void expect_data(const outcome& decoded, const bytes& data) {
    EXPECT_EQ(decoded.status, result::stream_end);
    // Compared as a plain truth value, so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(decoded.output == data) << "the output differs";
}

// In just the room that it needs, and with other bytes behind the stream.
void expect_round_trip(const bytes& stream, const bytes& data) {
    // The noise behind the stream shows that the decoder stops at the footer. Had it read on, the
    // consumed count would be too large.
    const outcome decoded = decode(stream + noise(4), data.size());
    expect_data(decoded, data);
    EXPECT_EQ(decoded.consumed, stream.size());
}

// Repeats a pattern of each length from 1 to 20 for 600 bytes. A match with such a short distance
// is longer than the distance, so it copies bytes that it has itself just written.
bytes patterns_of_every_short_period() {
    bytes data;
    for (usize period = 1; period <= 20; ++period) {
        const bytes pattern = noise(period);
        for (usize i = 0; i < 600; ++i) data.push_back(pattern[i % period]);
    }
    return data;
}

TEST(xz_round_trip, every_kind_of_data_under_every_kind_of_stream) {
    const struct {
        const char* name;
        bytes data;
    } samples[] = {
        {"nothing", {}},
        {"one byte", {42}},
        {"zeros for more than a chunk", bytes(2 * MiB + 100)},
        {"short periods", patterns_of_every_short_period()},
        {"echoes", echoes(600 * KiB)},
        {"branches", branches(300 * KiB)},
        {"machine code", machine_code(200 * KiB)},
        {"noise", noise(70 * KiB)},
    };
    // A block size of SIZE_MAX puts everything in one block. 4099 is no multiple of four, so
    // successive blocks start at different places within a word of the data.
    const struct {
        const char* name;
        settings how;
        usize block_size = SIZE_MAX;
    } streams[] = {
        {"as the image has it", {.preset = 9, .first_filter = BCJ}},
        {"fast, unchecked", {.preset = 0, .check = LZMA_CHECK_NONE}},
        {"smallest dictionary, size fields", {.preset = 1, .dictionary_size = 4 * KiB, .size_fields = true}},
        {"many blocks", {.preset = 1, .dictionary_size = 6 * KiB, .first_filter = BCJ, .size_fields = true}, 4099},
    };
    for (const auto& [sample, data] : samples) {
        for (const auto& [stream, how, block_size] : streams) {
            SCOPED_TRACE(testing::Message() << sample << "; " << stream);
            expect_round_trip(encode(data, how, block_size), data);
        }
    }
}

TEST(xz_round_trip, every_legal_lc_lp_and_pb) {
    const bytes data = echoes(20 * KiB) + machine_code(10 * KiB);
    // LZMA2 allows lc and lp a sum of at most 4, which gives 15 pairs, and 75 combinations with
    // the five values of pb.
    for (u32 lc = 0; lc <= LZMA_LCLP_MAX; ++lc) {
        for (u32 lp = 0; lc + lp <= LZMA_LCLP_MAX; ++lp) {
            for (u32 pb = 0; pb <= LZMA_PB_MAX; ++pb) {
                SCOPED_TRACE(testing::Message() << "lc " << lc << ", lp " << lp << ", pb " << pb);
                expect_round_trip(encode(data, {.lc = lc, .lp = lp, .pb = pb}), data);
            }
        }
    }
}

TEST(xz_round_trip, every_kind_of_chunk_and_reset) {
    // The encoder stores noise, and resets the model behind it. An odd size shows whether positions restart with the
    // dictionary.
    const bytes stored_first = noise(140 * KiB) + echoes(1001);
    const bytes stored_between = echoes(50 * KiB) + noise(200 * KiB) + echoes(50 * KiB);
    const bytes again = echoes(50 * KiB);
    // The third run of chunks is coded against stored_between, so it has to come directly behind
    // it. It also brings new properties without resetting the dictionary. The runs around it start
    // afresh, as no earlier data is named for them.
    const bytes chunks = chunks_of(stored_first) + chunks_of(stored_between) +
                         chunks_of(again, {.lc = 1, .lp = 2, .pb = 0, .earlier_data = stored_between}) +
                         chunks_of(stored_first);
    const bytes data = stored_first + stored_between + again + stored_first;
    expect_round_trip(stream_of({{chunks, data}, {/* an empty block */}}), data);
}

// The filter and the CRC go by words, and a branch in the last four bytes is left as it is.
TEST(xz_round_trip, every_short_length) {
    // The opcode of a call with only three of its four operand bytes. The filter needs all five,
    // so it must leave these as they are, and the decoder must still put them out.
    const bytes cut_call = {0xe8, 0, 0, 0};
    for (usize size = 1; size <= 200; ++size) {
        SCOPED_TRACE(size);
        for (const bytes& data : {branches(size), bytes(size) + cut_call}) {
            expect_round_trip(encode(data, {.dictionary_size = 4 * KiB, .first_filter = BCJ}), data);
        }
    }
}

TEST(xz_round_trip, in_place_at_the_least_distance_without_an_output_bound) {
    const struct {
        const char* name;
        bytes data;
    } cases[] = {
        {"machine code", machine_code(300 * KiB)},
        {"noise", noise(200 * KiB)},
        {"noise at the end", bytes(3 * MiB) + echoes(100 * KiB) + noise(200 * KiB)},
        {"zeros at the end", noise(200 * KiB) + bytes(3 * MiB)},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        const bytes payload = pack_payload(data);
        // With SIZE_MAX as the room, no output bound can stop the decoder from overtaking its
        // input. The distance alone has to be enough, also for noise at the end, where the packed
        // size is no smaller than the data.
        expect_data(decode_in_place(payload, in_place_distance(payload), SIZE_MAX), data);
    }
}

TEST(xz_decoder, runs_from_the_given_positions_and_can_run_again) {
    const bytes first = branches(1001), second = branches(2000);
    // The second stream has other properties and a filter that the first lacks, so anything left
    // over from the first run would spoil its output.
    const bytes in = encode(first) + encode(second, {.lp = 1, .first_filter = BCJ});
    bytes out(first.size() + second.size());
    buffers io = {.in = in.data(), .in_size = in.size(), .out = out.data(), .out_size = out.size()};

    // This test does not go through decode, which would have filled the table.
    init_crc32_table();
    decoder* state = create_decoder();
    EXPECT_EQ(run_decoder(state, io), result::stream_end);
    // The same io again: its positions now stand at the end of the first stream and of its output,
    // and the second run goes on from there.
    EXPECT_EQ(run_decoder(state, io), result::stream_end);
    release_decoder(state);
    EXPECT_EQ(io.in_position, in.size());
    EXPECT_EQ(out, first + second);
}

TEST(xz_decoder, is_null_without_memory) {
    // The limit is shared by all tests in the program, so it has to be put back. The check between
    // is an EXPECT, which carries on after a failure and lets the last line run.
    const usize room = std::exchange(heap_room, 0);
    EXPECT_EQ(create_decoder(), nullptr);
    heap_room = room;
}

}  // namespace
}  // namespace quern::xz
