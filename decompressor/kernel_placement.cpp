#include "decompressor/kernel_placement.h"

#include "decompressor/boot_heap.h"
#include "decompressor/console.h"
#include "image/build_constants.h"
#include "image/elf.h"
#include "lib/memory.h"

namespace quern {
namespace {

xz::result decode_payload(u8* output) {
    xz::init_crc32_table();
    xz::decoder* decoder = xz::create_decoder();
    if (!decoder) return xz::result::out_of_memory;

    // The bound matters: a damaged stream would run on over our own code long before its checksum gave it away.
    xz::buffers io = {.in = input_data, .in_size = input_len, .out = output, .out_size = output_len};
    const xz::result result = xz::run_decoder(decoder, io);
    xz::release_decoder(decoder);
    return result;
}

// The image builder has made sure that every segment moves downwards, and over no bytes that a later one needs.
void place_segment(u8* output, const elf_segment& segment) {
    if (!is_aligned(segment.p_align, LARGE_PAGE_SIZE)) fatal_error("Alignment of LOAD segment isn't multiple of 2MB");
    memmove(output + (segment.p_paddr - KERNEL_LINK_BASE), output + segment.p_offset, segment.p_filesz);
}

u64 place_kernel(u8* output) {
    // The segments land on the headers, so we work from copies.
    const auto header = load<elf_header>(output);
    if (header.magic != ELF_MAGIC) fatal_error("Kernel is not a valid ELF file");
    console_write("Parsing ELF... ");

    const usize table_size = header.e_phnum * sizeof(elf_segment);
    auto* segments = static_cast<elf_segment*>(boot_heap_alloc(static_cast<i32>(table_size)));
    if (!segments) fatal_error("Failed to allocate space for phdrs");
    memcpy(segments, output + header.e_phoff, table_size);

    for (u16 i = 0; i < header.e_phnum; ++i) {
        if (segments[i].p_type == PT_LOAD) place_segment(output, segments[i]);
    }
    boot_heap_release(segments);
    return header.e_entry - KERNEL_LINK_BASE;
}

}  // namespace

const char* describe_decoder_failure(xz::result result) {
    switch (result) {
    case xz::result::out_of_memory: return "XZ decompressor ran out of memory";
    case xz::result::wrong_magic: return "Input is not in the XZ format (wrong magic bytes)";
    case xz::result::unsupported_options:
        return "Input was encoded with settings that are not supported by this XZ decoder";
    case xz::result::corrupt_data:
    case xz::result::no_progress: return "XZ-compressed data is corrupt";
    default: return "Bug in the XZ decompressor";
    }
}

u64 decompress_and_place_kernel(u8* output, decoder_error_handler on_error) {
    boot_heap_setup();
    if (const xz::result result = decode_payload(output); result != xz::result::stream_end) {
        on_error(describe_decoder_failure(result));
        return DECOMPRESSION_FAILED;
    }
    return place_kernel(output);
}

}  // namespace quern
