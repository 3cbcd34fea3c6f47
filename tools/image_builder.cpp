/*
 * Joins the packed kernel, the boot code and the setup into one image file. The payload is packed
 * first, since linking takes it in; the linked result then supplies the symbols from which both
 * headers are made. The setup comes first in the file, the flattened protected-mode image follows,
 * and the checksum is written last because it covers everything before it.
 */
#include "tools/image_builder.h"

#include <lzma.h>

#include "tools/boot_header.h"
#include "tools/embedded.h"
#include "tools/link.h"
#include "tools/pe_header.h"

namespace quern {
namespace {

// What lies between the headers, and so in the zero page's sentinel when a loader copies it.
constexpr u8 HEADER_FILL = 0xff;

bytes make_setup(const pe_header& pe, const setup_header& header, const std::string& version_text) {
    bytes setup = elf_file(linked_setup.content()).flatten(SETUP_SIZE);
    // The fill must come before the PE header, which is laid over the start of it.
    std::fill_n(setup.begin(), SETUP_HEADER_OFFSET, HEADER_FILL);
    put(setup, 0, bytes_of(pe));
    put(setup, SETUP_HEADER_OFFSET, bytes_of(header));
    // kernel_version counts from the end of the boot sector, hence the added sector.
    put(setup, SECTOR_SIZE + header.kernel_version, bytes_of_text(version_text));
    return setup;
}

// Stored inverted, the checksum makes the CRC-32 of the whole file all ones.
void seal(bytes& file) {
    // The checksum overwrites the last bytes of the file and does not lengthen it, so the linked
    // image must end with room for it.
    const usize covered = file.size() - FILE_CHECKSUM_SIZE;
    const u32 file_checksum = ~lzma_crc32(file.data(), covered, 0);
    put(file, covered, bytes_of(file_checksum));
}

}  // namespace

boot_image build_image(byte_view kernel_file, const kernel_facts& kernel, const std::string& version_text,
                       const progress_report& report) {
    // A text that fills the whole room is refused too, so at least one byte stays free after it.
    if (version_text.size() >= VERSION_TEXT_SIZE) {
        throw std::runtime_error("the version text is longer than " + std::to_string(VERSION_TEXT_SIZE - 1) + " bytes");
    }
    const bytes payload = pack_payload(kernel_file, report);

    boot_image image = {.symbols = link_protected_mode_image(boot_code_object.content(), payload, kernel)};
    // `linked` only views image.symbols, which must stay unchanged as long as `linked` is in use.
    const elf_file linked(image.symbols);
    image.header = make_setup_header(linked, kernel, payload);
    image.file = make_setup(make_pe_header(linked), image.header, version_text);
    append(image.file, linked.flatten(linked.symbol("image_file_end")));
    seal(image.file);
    return image;
}

}  // namespace quern
