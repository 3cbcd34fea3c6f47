/*
 * Gives the decoder streams that are wrong in known ways and in random ones. The early tests build
 * each fault by hand and name the exact result; the later ones cut, flip or scramble the small
 * streams and leave the verdict to misbehaviour, which asks liblzma. Where a checksum would hide
 * the fault, with_checksums_repaired makes it right again, so that the decoder gets as far as the
 * rule in question.
 */
#include <gmock/gmock.h>

#include <random>

#include "tests/xz/comparison.h"
#include "tests/xz/streams.h"

namespace quern::xz {
namespace {

using testing::AnyOf;

// Takes its data by value, so the caller's stream stays good for the next case. An offset outside
// the data throws.
bytes with_byte(bytes data, usize offset, u8 value) {
    data.at(offset) = value;
    return data;
}

TEST(xz_bad_input, the_result_says_what_is_wrong) {
    const bytes data = echoes(1000);
    const bytes good = encode(data);
    // Without the repair, a changed header byte would fail its CRC and give corrupt_data before
    // the option was looked at, as the case with the unrepaired flags shows.
    const auto restated = [&](usize at, u8 value) { return with_checksums_repaired(with_byte(good, at, value)); };
    // The stream header takes 12 bytes, with its flags behind the 6 of magic. The block header
    // follows: its size at 12, its flags at 13, then the filter's ID and the size of its
    // properties, so that the dictionary's code is at 16 and the padding starts at 17.
    constexpr usize STREAM_FLAGS = 6, BLOCK_FLAGS = 13, DICTIONARY_CODE = 16, HEADER_PADDING = 17;
    lzma_options_delta delta = {.dist = 1};
    lzma_options_bcj start = {.start_offset = 16};

    const struct {
        const char* name;
        bytes stream;
        result status;
    } cases[] = {
        {"magic", with_byte(good, 5, 1), result::wrong_magic},
        {"reserved stream flag", restated(STREAM_FLAGS, 1), result::unsupported_options},
        {"reserved block flag", restated(BLOCK_FLAGS, 0x04), result::unsupported_options},
        {"three filters", restated(BLOCK_FLAGS, 0x02), result::unsupported_options},
        {"dictionary beyond 4 GiB", restated(DICTIONARY_CODE, 41), result::unsupported_options},
        {"dictionary of 4 GiB", restated(DICTIONARY_CODE, 40), result::stream_end},
        {"field in the padding", restated(HEADER_PADDING, 1), result::unsupported_options},
        {"CRC64", encode(data, {.check = LZMA_CHECK_CRC64}), result::unsupported_options},
        {"ARM filter", encode(data, {.first_filter = {LZMA_FILTER_ARM}}), result::unsupported_options},
        {"delta filter", encode(data, {.first_filter = {LZMA_FILTER_DELTA, &delta}}), result::unsupported_options},
        {"BCJ start offset", encode(data, {.first_filter = {LZMA_FILTER_X86, &start}}), result::unsupported_options},
        {"flags that fail their CRC", with_byte(good, STREAM_FLAGS, 1), result::corrupt_data},
        {"data that fails its CRC", stream_of({{chunks_of(data), noise(data.size())}}), result::corrupt_data},
    };
    for (const auto& [name, stream, status] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decode(stream, data.size()).status, status);
    }
}

// Each would give the right data if the decoder did not mind the rule.
TEST(xz_bad_input, chunks_that_break_a_rule_are_corrupt) {
    const bytes data = noise(5 * KiB);
    const bytes stored = chunks_of(data);
    // Coded as if the same data had just been written, so its matches reach 5 KiB back into what
    // the stored chunks leave behind. Alone, or behind a dictionary reset, it has nothing to copy
    // from.
    const bytes copied = chunks_of(data, {.lc = 0, .earlier_data = data});
    const bytes zeros(100);
    const bytes packed = chunks_of(zeros);
    constexpr usize CONTROL = 0, PACKED_SIZE_LOW = 4, PROPERTIES = 5;
    // Control 0xa0 resets the state but announces no properties, so their byte has to go as well.
    // Otherwise it would be read as the first byte of packed data.
    bytes without_properties = with_byte(packed, CONTROL, 0xa0);
    without_properties.erase(without_properties.begin() + PROPERTIES);
    // Shows that the two parts are good when joined properly, so the refusals below come from the
    // broken rule and not from the way the pieces were made.
    ASSERT_EQ(decode(stream_of({{stored + copied, data + data}}), 1 * MiB).status, result::stream_end);

    // The properties byte is (pb * 5 + lp) * 9 + lc, so 4 + 9 * 1 = 13 means lc 4 with lp 1, one
    // more than LZMA2 allows for their sum, and 45 * 5 = 225 means pb 5 where 4 is the most. For
    // the input left over, the packed size is raised by one and one byte is added to match, so the
    // chunk's bounds still agree.
    const struct {
        const char* name;
        std::vector<block> blocks;
        settings how;
    } cases[] = {
        {"stored, with no dictionary yet", {{with_byte(stored, CONTROL, 0x02), data}}},
        {"packed, with no dictionary yet", {{with_byte(packed, CONTROL, 0xc0), zeros}}},
        {"unknown control byte", {{stored + with_byte(stored, CONTROL, 0x03), data + data}}},
        {"no properties since the dictionary's reset",
         {{packed + chunks_of({0}) + without_properties, zeros + bytes{0} + zeros}}},
        {"lc + lp of 5", {{with_byte(packed, PROPERTIES, 4 + 9 * 1), zeros}}},
        {"pb of 5", {{with_byte(packed, PROPERTIES, 45 * 5), zeros}}},
        {"input left over", {{with_byte(packed, PACKED_SIZE_LOW, packed[PACKED_SIZE_LOW] + 1) + bytes{0}, zeros}}},
        {"copy from beyond the dictionary's size", {{stored + copied, data + data}}, {.dictionary_size = 4 * KiB}},
        {"copy from before the dictionary's reset", {{stored + with_byte(copied, CONTROL, 0xe0), data + data}}},
        {"copy from the block before", {{stored, data}, {copied, data}}},
    };
    for (const auto& [name, blocks, how] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decode(stream_of(blocks, how), 1 * MiB).status, result::corrupt_data);
    }
}

TEST(xz_bad_input, an_index_in_the_wrong_order_is_corrupt) {
    // Blocks of 20 and 10 bytes, so the index has two records that differ.
    bytes stream = encode(noise(30), {}, 20);
    // The index is its mark, the count, two records of two bytes, padding and its CRC.
    u8* records = &stream[stream.size() - LZMA_STREAM_HEADER_SIZE - 10];
    // Swapping keeps the count and both totals as they were. Only a decoder that minds the order
    // of the records can notice.
    std::swap_ranges(records, records + 2, records + 2);
    EXPECT_EQ(decode(with_checksums_repaired(stream), 30).status, result::corrupt_data);
}

TEST(xz_bad_input, input_or_output_may_end_anywhere) {
    for (const bytes& stream : small_streams()) {
        const outcome whole = decode(stream, SMALL_STREAM_ROOM);
        ASSERT_EQ(whole.status, result::stream_end);
        // A cut stream may be reported either way, but never as complete. Size zero is included.
        for (usize size = 0; size < stream.size(); ++size) {
            ASSERT_THAT(decode({stream.data(), size}, SMALL_STREAM_ROOM).status,
                        AnyOf(result::corrupt_data, result::no_progress))
                << size << " of " << stream.size() << " bytes";
        }
        // Any room short of the full output must stop the decoder without calling the good stream
        // corrupt.
        for (usize room = 0; room < whole.output.size(); ++room) {
            ASSERT_EQ(decode(stream, room).status, result::no_progress) << "room for " << room;
        }
    }
}

TEST(xz_bad_input, every_flipped_bit_is_judged_as_liblzma_judges_it) {
    for (const bytes& stream : small_streams()) {
        for (usize bit = 0; bit < 8 * stream.size(); ++bit) {
            // The shift binds more tightly than the exclusive or. Bit 19, for one, is in byte 2
            // with the mask 1 << 3.
            const bytes damaged = with_byte(stream, bit / 8, low_byte(stream[bit / 8] ^ 1U << bit % 8));
            ASSERT_EQ(misbehaviour(damaged, SMALL_STREAM_ROOM), "")
                << "bit " << bit << " of " << stream.size() << " bytes";
        }
    }
}

// Makes one to three changes, all drawn from the given generator. The stream must start with at
// least three bytes, since each round may erase one and the next takes a remainder by the size.
bytes damage(bytes stream, std::mt19937& random) {
    for (usize wounds = 1 + random() % 3; wounds > 0; --wounds) {
        const auto place = stream.begin() + static_cast<i64>(random() % stream.size());
        const auto byte = static_cast<u8>(random());
        switch (random() % 4) {
        case 0: *place = byte; break;
        case 1: stream.insert(place, byte); break;
        case 2: stream.erase(place); break;
        // Overwrites up to 31 bytes, cut off at the stream's end, with the top bit choosing the
        // value: 0x83 gives three bytes of 0xff, and 0x05 five zeros. A length of zero changes
        // nothing.
        default: std::fill_n(place, min<i64>(byte % 32, stream.end() - place), byte & 0x80 ? 0xff : 0);
        }
    }
    return stream;
}

TEST(xz_bad_input, seeded_damage_is_judged_as_liblzma_judges_it) {
    const std::vector<bytes> streams = small_streams();
    for (u32 seed = 0; seed < 10'000; ++seed) {
        // A generator for each seed, and a stream chosen by the seed, so a failure can be repeated
        // from the printed number alone.
        std::mt19937 random(seed);
        ASSERT_EQ(misbehaviour(damage(streams[seed % streams.size()], random), SMALL_STREAM_ROOM), "")
            << "seed " << seed;
    }
}

}  // namespace
}  // namespace quern::xz
