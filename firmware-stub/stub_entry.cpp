// The main routine of the UEFI road.
#include "decompressor/kernel_placement.h"
#include "firmware-stub/entries.h"
#include "firmware-stub/event_log.h"
#include "firmware-stub/exit_boot.h"
#include "firmware-stub/firmware.h"
#include "firmware-stub/graphics.h"
#include "firmware-stub/initrd.h"
#include "firmware-stub/memory_protection.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/model_quirk.h"
#include "firmware-stub/options.h"
#include "firmware-stub/pages.h"
#include "firmware-stub/paging.h"
#include "firmware-stub/pci.h"
#include "firmware-stub/random_seed.h"
#include "firmware-stub/secure_boot.h"
#include "firmware-stub/unaccepted_memory.h"
#include "image/build_constants.h"
#include "lib/machine.h"

namespace quern {
namespace {

// The kernel's place is never left to chance.
constexpr u32 FIRST_SLOT = 0;

efi_status apply_options(boot_params& zero_page) {
    if (auto status = parse_stub_options(at_address<char>(zero_page.command_line())); failed(status)) return status;
    if (opt_mem_encrypt > 0) zero_page.hdr.xloadflags |= XLF_MEM_ENCRYPTION;
    return EFI_SUCCESS;
}

void report_decompress_error(const char* message) { stub_print(STUB_WARNING "Decompression failed: %s\n", message); }

efi_status unpack_kernel(u64& entry) {
    const u64 needed_size = output_buffer_size(output_len, kernel_total_size);
    owned_pages output;
    const efi_status status = allocate_at_random_slot(needed_size, KERNEL_ALIGNMENT, output, FIRST_SLOT, EfiLoaderCode,
                                                      KERNEL_LINK_BASE, NO_ADDRESS_LIMIT);
    if (failed(status)) return status;

    const u64 entry_offset = decompress_and_place_kernel(at_address(output.address()), report_decompress_error);
    if (entry_offset == DECOMPRESSION_FAILED) return EFI_LOAD_ERROR;

    // From here on the pages may be read-only, and in no state to be given back.
    const u64 kernel = output.hand_to_kernel();
    entry = kernel + entry_offset;
    return make_range_executable(kernel, kernel_code_span);
}

// Without an initrd of ours, that of a handover loader stands.
efi_status attach_initrd(boot_params& zero_page) {
    const initrd_table* initrd = nullptr;
    const efi_status status = obtain_initrd(loaded_image, zero_page.hdr.initrd_addr_max, NO_ADDRESS_LIMIT, &initrd);
    if (!initrd || initrd->initrd_length == 0) return status;
    zero_page.hdr.ramdisk_image = low_half(initrd->initrd_address);
    zero_page.ext_ramdisk_image = high_half(initrd->initrd_address);
    zero_page.hdr.ramdisk_size = low_half(initrd->initrd_length);
    zero_page.ext_ramdisk_size = high_half(initrd->initrd_length);
    return status;
}

// The kernel can start without any of these.
void take_optional_steps(boot_params& zero_page) {
    if (zero_page.secure_boot == secure_boot_state::unset) zero_page.secure_boot = get_secure_boot_state();
    ignore(request_memory_overwrite());
    ignore(install_random_seed_table());
    install_tpm_event_log_table();
    setup_graphics(zero_page);
    capture_pci_option_roms(zero_page);
    apple_set_os_quirk();
    announce_memory_acceptance();
}

// All that needs the firmware, up to and including our leave of it.
efi_status prepare_kernel(efi_handle image, boot_params& zero_page, u64& entry) {
    find_protection_services();
    if (auto status = efi_setup_5level_paging(); failed(status)) {
        return reported(status, STUB_ERROR "efi_setup_5level_paging() failed!\n");
    }
    if (auto status = apply_options(zero_page); failed(status)) {
        return reported(status, STUB_ERROR "Failed to parse options\n");
    }
    if (auto status = unpack_kernel(entry); failed(status)) {
        return reported(status, STUB_ERROR "Failed to decompress kernel\n");
    }
    if (auto status = attach_initrd(zero_page); failed(status)) return status;
    take_optional_steps(zero_page);
    if (auto status = exit_boot(image, zero_page); failed(status)) {
        return reported(status, STUB_ERROR "exit_boot() failed!\n");
    }
    return EFI_SUCCESS;
}

}  // namespace

void efi_stub_entry(efi_handle image, EFI_SYSTEM_TABLE* table, boot_params* zero_page) {
    zero_page_pointer = zero_page;
    if (!adopt_system_table(table)) halt_processor();

    u64 entry = 0;
    if (auto status = prepare_kernel(image, *zero_page, entry); failed(status)) {
        exit_to_firmware(image, reported(status, STUB_ERROR "efi_stub_entry() failed!\n"));
    }
    leave_5level_paging();
    enter_kernel(entry, zero_page);
}

}  // namespace quern
