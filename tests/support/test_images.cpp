/*
 * Wraps real kernels into boot images and works out the text that the demo kernel should print
 * from them. make_test_image() reads the file for the wanted kind, checks it and builds the image,
 * and keeps the kernel's bytes beside it. intact_kernel_line() later takes its span and checksums
 * from those bytes.
 */
#include "tests/support/test_images.h"

#include <cstdio>

#include "demo/checksum.h"
#include "tests/support/kernel_builder.h"
#include "tools/embedded.h"
#include "tools/files.h"

namespace quern {
namespace {

std::string print_number(const char* format, u64 value) {
    // Room for "0x", sixteen digits and the terminator, the longest that a u64 gives in the
    // formats used here.
    char text[sizeof "0x0123456789abcdef"];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bytes segment_bytes(const elf_file& elf, usize index) {
    const elf_segment& segment = elf.segments().at(index);
    // Only the bytes in the file count; an uninitialised tail is not among them.
    const byte_view content = elf.slice(segment.p_offset, segment.p_filesz, "a segment");
    return {content.begin(), content.end()};
}

// The linker pads every kernel's file to 2 MiB; this one has the same segments without the padding.
bytes without_padding(const bytes& file) {
    const elf_file elf(file);
    const elf_segment& data = elf.segments().at(kernel_builder::DATA);
    kernel_builder kernel(segment_bytes(elf, kernel_builder::CODE), segment_bytes(elf, kernel_builder::DATA),
                          data.p_memsz - data.p_filesz);
    // The builder puts the entry at the link base, so the demo's own has to be carried over.
    kernel.header.e_entry = elf.header().e_entry;
    return kernel.file();
}

bytes read_kernel(kernel_kind kind) {
    if (kind == kernel_kind::tiny) return without_padding(read_file(DEMO_KERNEL));
    return read_file(kind == kernel_kind::incompressible ? INCOMPRESSIBLE_KERNEL : LONG_TAIL_KERNEL);
}

}  // namespace

std::string hex(u64 value) { return print_number("0x%lx", value); }
std::string checksum_text(byte_view content) {
    return print_number("%08lx", demo::checksum(content.data(), content.size()));
}

std::string test_image::intact_kernel_line() const {
    const elf_file elf(kernel);
    // The result is a regular expression because the address is not known here; the span and the
    // checksums are exact.
    return "kernel: " + std::to_string(check_kernel(kernel).span) + " bytes at 0x[0-9a-f]+, code checksum " +
           checksum_text(segment_bytes(elf, kernel_builder::CODE)) + ", data checksum " +
           checksum_text(segment_bytes(elf, kernel_builder::DATA));
}

u16 setup_symbol(const std::string& name) { return static_cast<u16>(elf_file(linked_setup.content()).symbol(name)); }

test_image make_test_image(kernel_kind kind) {
    const bytes kernel = read_kernel(kind);
    return {build_image(kernel, check_kernel(kernel), "Quern test kernel"), kernel};
}

}  // namespace quern
