#include "decompressor/kernel_placement.h"

#include "decompressor/boot_heap.h"
#include "tests/support/fake_machine.h"
#include "tests/support/kernel_builder.h"
#include "tools/payload.h"

namespace quern {
namespace {

std::string reported;

void remember(const char* message) { reported = message; }

bool heap_is_empty() {
    void* first = boot_heap_alloc(0);
    boot_heap_release(first);
    return first == boot_heap_area;
}

TEST(boot_heap, hands_out_aligned_memory_and_starts_afresh_with_the_last_release) {
    const fake_machine machine;
    boot_heap_setup();
    EXPECT_EQ(boot_heap_alloc(-1), nullptr);
    EXPECT_EQ(boot_heap_alloc(3), boot_heap_area);
    EXPECT_EQ(boot_heap_alloc(0), boot_heap_area + 8);
    EXPECT_EQ(boot_heap_alloc(BOOT_HEAP_SIZE - 8), nullptr);
    boot_heap_release(nullptr);
    EXPECT_EQ(boot_heap_alloc(1), nullptr);
    boot_heap_release(nullptr);
    EXPECT_EQ(boot_heap_alloc(BOOT_HEAP_SIZE - 1), boot_heap_area);
}

TEST(kernel_placement, loadable_segments_reach_their_places) {
    const bytes code = noise(0x2345, 1), data = noise(0x1800, 2);
    kernel_builder kernel(code, data);
    kernel.header.e_entry += 0x40;
    kernel.segments.insert(kernel.segments.begin() + 1,
                           {.p_type = 4, .p_paddr = 16 * MiB, .p_filesz = 64, .p_align = 4});
    fake_machine machine;
    machine.open_console();
    machine.load_kernel(kernel.file());

    bytes output(kernel.file().size());
    EXPECT_EQ(decompress_and_place_kernel(output.data(), remember), 0x40);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), &output[0]));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), &output[0x3000]));
    EXPECT_EQ(machine.console(), "Parsing ELF... ");
    EXPECT_TRUE(heap_is_empty());
}

TEST(kernel_placement, a_decoder_failure_goes_to_the_handler) {
    const struct {
        void (*damage)(bytes& payload, kernel_facts& kernel);
        const char* message;
    } cases[] = {
        {[](bytes& payload, kernel_facts&) { payload[1] ^= 1; }, "Input is not in the XZ format (wrong magic bytes)"},
        {[](bytes& payload, kernel_facts&) { payload[500] ^= 1; }, "XZ-compressed data is corrupt"},
        {[](bytes& payload, kernel_facts&) { payload.resize(500); }, "XZ-compressed data is corrupt"},
        // The stream is longer than output_len, and ASan guards the byte behind that.
        {[](bytes&, kernel_facts& kernel) { --kernel.file_size; }, "XZ-compressed data is corrupt"},
        // The stream flags, with their checksum, that ask for CRC64.
        {[](bytes& payload, kernel_facts&) {
             put(payload, 7, bytes{0x04, 0xe6, 0xd6, 0xb4, 0x46});
         },
         "Input was encoded with settings that are not supported by this XZ decoder"},
    };
    const bytes file = kernel_builder().file(), sound_payload = pack_payload(file);
    for (const auto& [damage, message] : cases) {
        SCOPED_TRACE(message);
        bytes payload = sound_payload;
        kernel_facts kernel = check_kernel(file);
        damage(payload, kernel);
        fake_machine machine;
        machine.load_payload(payload, kernel);
        bytes output(kernel.file_size);
        reported.clear();
        EXPECT_EQ(decompress_and_place_kernel(output.data(), remember), ~u64{0});
        EXPECT_EQ(reported, message);
        EXPECT_TRUE(heap_is_empty());
    }

    const fake_machine machine;
    boot_heap_setup();
    boot_heap_alloc(BOOT_HEAP_SIZE - 16);
    EXPECT_EQ(decompress_and_place_kernel(nullptr, remember), ~u64{0});
    EXPECT_EQ(reported, "XZ decompressor ran out of memory");
}

TEST(kernel_placement, a_file_that_cannot_be_placed_is_fatal) {
    const struct {
        void (*damage)(kernel_builder&);
        const char* message;
    } cases[] = {
        {[](kernel_builder& kernel) { ++kernel.header.magic; }, "Kernel is not a valid ELF file"},
        {[](kernel_builder& kernel) { kernel.segments.resize(1171); }, "Failed to allocate space for phdrs"},
        {[](kernel_builder& kernel) { kernel.segments[1].p_align = MiB; },
         "Alignment of LOAD segment isn't multiple of 2MB"},
    };
    for (const auto& [damage, message] : cases) {
        kernel_builder kernel;
        damage(kernel);
        bytes file = kernel.file();
        fake_machine machine;
        machine.load_payload(pack_payload(file), {.file_size = file.size()});
        EXPECT_TRUE(machine.halts_with(message, [&] { decompress_and_place_kernel(file.data(), remember); }));
    }
}

}  // namespace
}  // namespace quern
