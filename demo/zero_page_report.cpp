#include "demo/checksum.h"
#include "demo/console.h"
#include "demo/report.h"
#include "image/setup_data.h"

namespace quern::demo {
namespace {

const char* name_of(address_range_type type) {
    switch (type) {
    case AddressRangeMemory: return "usable";
    case AddressRangeReserved: return "reserved";
    case AddressRangeACPI: return "ACPI tables";
    case AddressRangeNVS: return "ACPI storage";
    case AddressRangeUnusable: return "unusable";
    case AddressRangePersistentMemory: return "persistent";
    default: return "of another type";
    }
}

const char* name_of(setup_data_type type) {
    switch (type) {
    case SETUP_DATA_E820_EXTENSION: return "more of the memory map";
    case SETUP_DATA_PCI_ROM: return "PCI option ROM";
    case SETUP_DATA_EFI: return "UEFI tables";
    default: return "the loader's own";
    }
}

void report_frame_buffer(const char* kind, const screen_info& screen) {
    print("screen: %s frame buffer, %ux%ux%u at %#lx, %u bytes a line\n", kind, screen.lfb_width, screen.lfb_height,
          screen.lfb_depth, join_halves(screen.ext_lfb_base, screen.lfb_base), screen.lfb_linelength);
}

}  // namespace

void report_loader(const boot_params& zero_page) {
    print("loader: type %#x, zero page at %#lx\n", zero_page.hdr.type_of_loader, address_of(&zero_page));
}

void report_command_line(const boot_params& zero_page) {
    const auto* line = at_address<const char>(zero_page.command_line());
    if (!line) return print("command line: none\n");
    print("command line: \"%s\"\n", line);
}

void report_memory_map(const boot_params& zero_page) {
    print("memory map: %u ranges\n", zero_page.e820_count());
    for (u32 i = 0; i < zero_page.e820_count(); ++i) {
        const e820_record range = zero_page.e820_table[i];
        if (range.range_length == 0) {
            print("  %#012lx (empty) %s\n", range.range_base, name_of(range.range_type));
            continue;
        }
        print("  %#012lx-%#012lx %s\n", range.range_base, range.range_base + range.range_length - 1,
              name_of(range.range_type));
    }
}

void report_screen(const screen_info& screen) {
    if (screen.orig_video_isVGA == SCREEN_VESA_FRAME_BUFFER) return report_frame_buffer("VESA", screen);
    if (screen.orig_video_isVGA == SCREEN_EFI_FRAME_BUFFER) return report_frame_buffer("UEFI", screen);
    if (screen.orig_video_cols == 0) return print("screen: none\n");
    print("screen: text, %ux%u in mode %u\n", screen.orig_video_cols, screen.orig_video_lines, screen.orig_video_mode);
}

void report_initrd(const boot_params& zero_page) {
    const u64 address = join_halves(zero_page.ext_ramdisk_image, zero_page.hdr.ramdisk_image);
    const u64 size = join_halves(zero_page.ext_ramdisk_size, zero_page.hdr.ramdisk_size);
    if (size == 0) return print("initrd: none\n");
    if (!is_mapped(address, size)) return print("initrd: %lu bytes, not mapped, at %#lx\n", size, address);
    print("initrd: %lu bytes, checksum %08x, at %#lx\n", size, checksum(at_address(address), size), address);
}

void report_firmware(const boot_params& zero_page) {
    const u32 loader = zero_page.efi_info.efi_loader_signature;
    print("firmware: %s\n", loader == EFI64_LOADER_SIGNATURE   ? "64-bit UEFI"
                            : loader == EFI32_LOADER_SIGNATURE ? "32-bit UEFI"
                                                               : "BIOS");
    if (zero_page.acpi_rsdp_addr != 0) print("  ACPI root pointer at %#lx\n", zero_page.acpi_rsdp_addr);
}

void report_setup_data(const boot_params& zero_page) {
    if (!first_setup_data(zero_page)) print("setup_data: none\n");
    for (const auto* record = first_setup_data(zero_page); record; record = record->successor()) {
        const u32 sum = checksum(reinterpret_cast<const u8*>(record + 1), record->len);
        print("setup_data: type %u (%s), %u bytes, checksum %08x\n", record->type, name_of(record->type), record->len,
              sum);
        if (record->type == SETUP_DATA_PCI_ROM) report_option_rom(*record);
    }
}

}  // namespace quern::demo
