// Started by the firmware, we are our own boot loader: it falls to us to make the zero page and the command line.
#include "firmware-stub/entries.h"
#include "firmware-stub/firmware.h"
#include "firmware-stub/load_options.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/pages.h"

namespace quern {
namespace {

constexpr u8 EFI_STUB_LOADER_TYPE = 0x21;

efi_status build_zero_page(boot_params*& result) {
    owned_pages page;
    if (auto status = allocate_pages_below(sizeof(boot_params), page, NO_ADDRESS_LIMIT); failed(status)) return status;
    auto& zero_page = *at_address<boot_params>(page.address());
    memset(&zero_page, 0, sizeof zero_page);
    zero_page.hdr.type_of_loader = EFI_STUB_LOADER_TYPE;
    zero_page.hdr.root_flags = ROOT_READ_ONLY;
    zero_page.hdr.vid_mode = VID_MODE_NORMAL;
    zero_page.hdr.initrd_addr_max = INITRD_ADDRESS_MAX;

    u32 size;
    const char* command_line = load_options_to_cmdline(*loaded_image, size);
    if (!command_line) return EFI_OUT_OF_RESOURCES;
    zero_page.hdr.cmd_line_ptr = low_half(address_of(command_line));
    zero_page.ext_cmd_line_ptr = high_half(address_of(command_line));

    result = at_address<boot_params>(page.hand_to_kernel());
    return EFI_SUCCESS;
}

}  // namespace

EFIAPI efi_status pe_image_entry(efi_handle image, EFI_SYSTEM_TABLE* table) {
    if (!adopt_system_table(table)) return EFI_INVALID_PARAMETER;
    if (auto status = handle_protocol(image, loaded_image); failed(status)) {
        exit_to_firmware(image, reported(status, STUB_ERROR "Failed to get handle for LOADED_IMAGE_PROTOCOL\n"));
    }
    boot_params* zero_page = nullptr;
    if (auto status = build_zero_page(zero_page); failed(status)) exit_to_firmware(image, status);
    efi_stub_entry(image, table, zero_page);
}

}  // namespace quern
