/*
 * Builds images from test kernels and checks them from outside: header fields at fixed offsets,
 * the size of all but the payload, the room that init_size leaves for unpacking in place, and the
 * objects that the link must refuse. The init_size test replays the move of the image in numbers.
 * It takes symbols from the linked image, shifts them by one distance, and compares them with the
 * kernel's size and with what liblzma is seen to write. greatest_lead makes that measurement, and
 * kernel_without_slack supplies a size for which page rounding hides nothing.
 */
#include <gmock/gmock.h>
#include <lzma.h>

#include "lib/arithmetic.h"
#include "tests/support/kernel_builder.h"
#include "tests/support/test_images.h"
#include "tools/embedded.h"
#include "tools/files.h"
#include "tools/link.h"
#include "tools/process.h"

namespace quern {
namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;

// By the published offsets, as a loader reads it.
TEST(image_file, holds_what_the_boot_protocol_promises) {
    const test_image image = make_test_image();
    const bytes& file = image.file;
    // Copies up to eight bytes into the low end of a zeroed u64, so a short little-endian field
    // comes out with its upper bytes clear. The at() throws when the offset itself lies outside
    // the file.
    const auto field = [&](usize offset, usize size) {
        u64 value = 0;
        std::copy_n(&file.at(offset), size, reinterpret_cast<u8*>(&value));
        return value;
    };
    const struct {
        usize offset, size;
        u64 value;
    } constants[] = {
        {0x1ef, 1, 0xff},   {0x1f1, 1, 0x1f},       {0x1f2, 2, 1},          {0x1fa, 2, 0xffff},    {0x1fe, 2, 0xaa55},
        {0x200, 2, 0x6aeb}, {0x202, 4, 0x53726448}, {0x206, 2, 0x020f},     {0x20c, 2, 0x1000},    {0x210, 2, 0x0100},
        {0x212, 2, 0x8000}, {0x214, 4, 0x100000},   {0x22c, 4, 0x7fffffff}, {0x230, 4, 0x1000000}, {0x234, 2, 0x1501},
        {0x236, 2, 0x003b}, {0x238, 4, 0x7ff},      {0x250, 8, 0},          {0x258, 8, 0x1000000},
    };
    for (const auto& [offset, size, value] : constants) EXPECT_EQ(field(offset, size), value) << std::hex << offset;

    // The field at 0x1f4 counts units of 16 bytes behind the first 0x4000, so a value of 0x1000
    // stands for 0x10000 bytes and a file of 0x14000.
    EXPECT_EQ(file.size(), 0x4000 + field(0x1f4, 4) * 16);
    // The version string's offset is relative to 0x200, not to the start of the file.
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[0x200 + field(0x20e, 2)]), "Quern test kernel");
    EXPECT_THAT(byte_view(file).subspan(0x4000 + field(0x268, 4), 16),
                ElementsAreArray<u8>({'Q', 'T', 'o', 'P', 16, 0, 0, 0, 16, 0, 0, 0, 9, 0, 0, 0x80}));
    // lzma_crc32 inverts its register at the end. A result of all ones therefore means that the
    // register came to zero over the whole file, its own stored checksum included.
    EXPECT_EQ(lzma_crc32(file.data(), file.size(), 0), 0xffffffff);

    // CRC32 as the check; a block header of 12 bytes without sizes, for x86 BCJ and LZMA2 with 128 MiB.
    const byte_view payload = byte_view(file).subspan(0x4000 + field(0x248, 4), field(0x24c, 4));
    EXPECT_THAT(payload.first(8), ElementsAreArray<u8>({0xfd, '7', 'z', 'X', 'Z', 0, 0, 1}));
    EXPECT_THAT(payload.subspan(12, 8), ElementsAreArray<u8>({2, 1, 0x04, 0, 0x21, 1, 0x1e, 0}));
    // The xz footer ends in the letters YZ. The four bytes behind them are the unpacked size,
    // which is not part of the xz stream.
    EXPECT_EQ(load<u16>(payload.last(6).data()), load<u16>("YZ"));
    EXPECT_EQ(load<u32>(payload.last(4).data()), image.kernel.size());
}

TEST(image_file, stays_within_its_size_budget) {
    // The payload's length is taken out below, so the budget does not move with how well the
    // kernel packs.
    const test_image image = make_test_image();
    // The padding before the data depends on the payload; this allows for the most that there can be.
    EXPECT_LE(image.file.size() - image.header.payload_length + 4096, 73836);
}

// How far writing ever gets ahead of reading, by watching liblzma decode the payload in small steps.
i64 greatest_lead(byte_view payload, usize file_size) {
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_stream_decoder(&stream, UINT64_MAX, 0), LZMA_OK);
    // One byte more than the data, so that avail_out is still above zero when the decoder comes to
    // the index and the footer.
    bytes file(file_size + 1);
    stream.next_in = payload.data();
    stream.next_out = file.data();
    stream.avail_out = file.size();
    i64 lead = 0;
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
        // liblzma advances next_in by itself, so only the count is renewed. If the payload ran out
        // early the count would be zero, and the lack of progress would end the loop with an
        // error.
        stream.avail_in = min<usize>(16, payload.size() - stream.total_in);
        result = lzma_code(&stream, LZMA_RUN);
        // The unsigned difference wraps while reading is ahead, and the cast turns it into a
        // negative number, which max then passes over.
        lead = max(lead, static_cast<i64>(stream.total_out - stream.total_in));
    }
    EXPECT_EQ(result, LZMA_STREAM_END);
    lzma_end(&stream);
    return lead;
}

// Noise at the end is stored with headers, so it puts the decoder's writes a hundred bytes or so further ahead than the
// sizes alone suggest. Rounding up to a page hides that, unless the file's size leaves nothing to round.
bytes kernel_without_slack() {
    const auto with_zeros = [](usize count) {
        bytes file = kernel_builder().file();
        append(file, bytes(count));
        append(file, noise(2 * MiB, 3));
        return file;
    };
    // The draft is built only to learn where image_code lands. The second kernel gets enough extra
    // zeros to make its size equal to that address modulo 4096. If the address ends in 0x300 and
    // the draft's size in 0x500, 0xe00 zeros are added and the sum ends in 0x300 again. A wrapped
    // subtraction does no harm, as 4096 divides 2^64.
    const bytes draft = with_zeros(MiB);
    const test_image image = {build_image(draft, check_kernel(draft), "")};
    return with_zeros(MiB + (image.symbol("image_code") - draft.size()) % 4096);
}

TEST(init_size, keeps_every_shape_of_kernel_safe_and_wastes_little) {
    const struct {
        const char* name;
        bytes file;
    } cases[] = {
        {"20 KiB", kernel_builder(noise(12 * KiB), noise(4 * KiB)).file()},
        {"incompressible", kernel_builder(noise(2 * MiB), noise(KiB, 2)).file()},
        {"25 MiB with an incompressible end", kernel_builder(bytes(24 * MiB, 0x90), noise(MiB)).file()},
        {"25 MiB with an incompressible start", kernel_builder(noise(MiB), bytes(24 * MiB)).file()},
        {"a long tail", kernel_builder(noise(KiB), noise(KiB), 96 * MiB).file()},
        {"no slack from the rounding", kernel_without_slack()},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        const kernel_facts kernel = check_kernel(file);
        const test_image image = {build_image(file, kernel, ""), file};
        const u64 init_size = image.header.init_size, largest = max(kernel.file_size, kernel.span);
        // How far everything moves up when the end of the runtime area is put at init_size. Adding
        // it to a symbol gives that symbol's place after the move, with the output starting at
        // zero.
        const u64 distance = init_size - image.symbol("runtime_area_end");
        const byte_view payload =
            image.protected_mode_part().subspan(image.header.payload_offset, image.header.payload_length);

        EXPECT_EQ(distance % 4096, 0);
        // The packed input must start at least as far up as writing ever leads reading, or the
        // output would overwrite bytes that are still to be read.
        EXPECT_GE(distance + image.symbol("input_data"), greatest_lead(payload, file.size()));
        // The tail has to lie above both the unpacked file and the kernel's span in memory,
        // whichever is larger.
        EXPECT_GE(distance + image.symbol("relocated_tail"), largest);
        // Here a moved address is compared with an unmoved one: the stack's new place may not
        // reach down into the variables at their old place.
        EXPECT_GE(distance + image.symbol("entry_stack"), image.symbol("image_variables_end"));
        EXPECT_LE(init_size, largest + 512 * KiB);
    }
}

// Each source adds one section to the boot code. The last one lengthens a section that exists
// already, by 0x200 bytes, which leaves no room before the 64-bit entry at offset 0x200.
TEST(image_link, refuses_what_would_be_a_silent_hang) {
    const std::pair<const char*, const char*> cases[] = {
        {".section .data.table, \"awR\"; .quad extract_kernel", "nothing relocates the image"},
        {".section .init_array, \"aw\"; .quad 0", "nothing runs static constructors"},
        {".section .stray, \"awR\"; .quad 0", "orphan section"},
        {".section .head.protected_mode_entry, \"ax\"; .skip 0x200", "the 32-bit entry runs into the 64-bit entry"},
    };
    for (const auto& [source, refusal] : cases) {
        SCOPED_TRACE(source);
        const scratch_folder folder;
        folder.write("offender.s", bytes_of_text(source + std::string("\n")));
        folder.write("boot_code.o", boot_code_object.content());
        // The link takes a single object, so gcc -r merges the two and keeps their relocations.
        // This step has to succeed, or the refusal below would not come from the link under test.
        const auto [status, output] =
            run_process({"gcc", "-r", "-Wa,--noexecstack", "boot_code.o", "offender.s", "-o", "both.o"}, folder.path());
        ASSERT_EQ(status, 0) << output;
        const auto link = [&] { link_protected_mode_image(read_file(folder.path() / "both.o"), bytes(1), {}); };
        EXPECT_THAT(link, testing::ThrowsMessage<std::runtime_error>(HasSubstr(refusal)));
    }
}

}  // namespace
}  // namespace quern
