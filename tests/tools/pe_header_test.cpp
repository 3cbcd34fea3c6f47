/*
 * Checks the PE side of the image in two ways: byte by byte against a header put together here
 * from the linked symbols, and by having sbsign and sbverify work on the file. Both start from
 * make_test_image, and the second needs openssl and the signing tools on the machine.
 */
#include <gmock/gmock.h>

#include "tests/support/test_images.h"
#include "tools/files.h"
#include "tools/process.h"

namespace quern {
namespace {

// Every byte up to the setup header, by the published offsets.
TEST(pe_header, describes_the_file_as_its_own_memory_image) {
    const test_image image = make_test_image();
    // Symbols count from the start of the protected-mode part, which lies 0x4000 into the file. As
    // the sections have the same address and file offset, the sum serves for both.
    const u64 data = 0x4000 + image.symbol("image_data");
    const u64 end = 0x4000 + image.symbol("runtime_area_end");
    const struct {
        usize offset, size;
        u64 value;
    } fields[] = {
        {0x00, 2, 0x5a4d},
        {0x38, 4, signature("QURN")},
        {0x3c, 4, 0x40},
        {0x40, 8, 0x0003'8664'0000'4550},
        {0x50, 8, 0x0206'00a0'0000'0001},
        {0x58, 4, 0x1402'020b},
        {0x5c, 4, data - 0x4000},
        {0x60, 4, end - data},
        {0x68, 4, 0x4000 + image.symbol("pe_image_entry")},
        {0x6c, 4, 0x4000},
        {0x78, 8, 0x0000'0200'0000'1000},
        {0x84, 2, 3},
        {0x90, 4, end},
        {0x94, 4, 0x1000},
        {0x9c, 4, 0x0100'000a},
        {0xc4, 4, 6},
    };
    const struct {
        char name[8];
        u32 memory_size, address, file_size, offset, unused[3], flags;
    } sections[] = {
        {".setup", 0x3000, 0x1000, 0x3000, 0x1000, {}, 0x42000040},
        {".text", u32(data - 0x4000), 0x4000, u32(data - 0x4000), 0x4000, {}, 0x60000020},
        {".data", u32(end - data), u32(data), u32(image.file.size() - data), u32(data), {}, 0xc0000040},
    };
    // Starts as zeros, so a field that the table leaves out is expected to be zero. Three section
    // headers of 40 bytes follow at 0xf8 and end at 0x170, and from there to 0x1f1 everything is
    // 0xff.
    bytes expected(0xf8);
    // The values are little-endian, so the first bytes of the u64 are all that a shorter field
    // needs.
    for (const auto& [offset, size, value] : fields) put(expected, offset, bytes_of(value).first(size));
    append(expected, bytes_of(sections));
    expected.resize(0x1f1, 0xff);
    EXPECT_THAT(byte_view(image.file).first(0x1f1), testing::ElementsAreArray(expected));

    EXPECT_EQ(data % 0x1000, 0);
    EXPECT_EQ(end % 0x1000, 0);
    EXPECT_EQ(image.file.size() % 0x200, 0);
    // The boot protocol has 64-bit firmware add 0x200 to the handover offset, so the stored value
    // is that much below the symbol.
    EXPECT_EQ(load<u32>(&image.file[0x264]) + 0x200, image.symbol("handover_entry_64"));
}

TEST(pe_header, lets_a_signature_cover_the_whole_image) {
    const scratch_folder folder;
    folder.write("image", make_test_image().file);
    // Runs in the scratch folder, where the relative file names of all these commands are found.
    const auto run = [&](const command_words& command) { return run_process(command, folder.path()); };
    ASSERT_EQ(run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=test", "-keyout", "key",
                   "-out", "certificate"})
                  .status,
              0);

    const auto signing = run({"sbsign", "--key", "key", "--cert", "certificate", "--output", "signed", "image"});
    ASSERT_EQ(signing.status, 0) << signing.output;
    // It warns of gaps between the sections, and of bytes behind them.
    EXPECT_THAT(signing.output, testing::Not(testing::HasSubstr("warning")));
    EXPECT_EQ(run({"sbverify", "--cert", "certificate", "signed"}).status, 0);

    bytes forged = read_file(folder.path() / "signed");
    // One flipped bit in the last byte of the setup part must spoil the signature. This shows that
    // the hash covers that part too, and not just the code behind it.
    forged[SETUP_SIZE - 1] ^= 1;
    folder.write("forged", forged);
    EXPECT_NE(run({"sbverify", "--cert", "certificate", "forged"}).status, 0);
}

}  // namespace
}  // namespace quern
