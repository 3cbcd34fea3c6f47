#include "firmware-stub/exit_boot.h"

#include "firmware-stub/e820.h"
#include "firmware-stub/memory_map.h"
#include "firmware-stub/options.h"
#include "firmware-stub/pci.h"
#include "firmware-stub/unaccepted_memory.h"
#include "lib/machine.h"

namespace quern {
namespace {

struct exit_boot_context {
    boot_params& zero_page;
    efi_info& info;
};

// It sees each map whose key is about to be tried, and may call no firmware service.
using final_map_callback = efi_status (*)(const memory_map_snapshot& map, const exit_boot_context& context);

struct e820_extension {
    owned_pool<setup_data_record> buffer;
    u32 capacity;
};

efi_status fill_efi_info(const memory_map_snapshot& map, const exit_boot_context& context) {
    const u64 descriptors = address_of(&map.descriptor(0));
    context.info = {
        .efi_loader_signature = EFI64_LOADER_SIGNATURE,
        .efi_systab = low_half(address_of(system_table)),
        .efi_memdesc_size = low_half(map.descriptor_size),
        .efi_memdesc_version = map.descriptor_version,
        .efi_memmap = low_half(descriptors),
        .efi_memmap_size = low_half(map.map_bytes),
        .efi_systab_hi = high_half(address_of(system_table)),
        .efi_memmap_hi = high_half(descriptors),
    };
    return EFI_SUCCESS;
}

// Nothing can be allocated once the final map is known, so an earlier map has to say what the conversion will need.
efi_status allocate_for_conversion(e820_extension& extension) {
    owned_pool<memory_map_snapshot> map;
    if (auto status = get_memory_map_snapshot(map, /*install=*/false); failed(status)) return status;

    if (const u32 most_records = map->count() + MEMORY_MAP_SLACK; most_records > E820_TABLE_SLOTS) {
        extension.capacity = e820_extension_size(most_records - E820_TABLE_SLOTS);
        if (auto status = allocate_pool(EfiLoaderData, extension.capacity, extension.buffer); failed(status)) {
            return status;
        }
    }
    return create_unaccepted_table(map->count(), *map);
}

efi_status exit_boot_services_with_retry(efi_handle image, const exit_boot_context& context,
                                         final_map_callback callback) {
    if (opt_disable_pci_dma) stop_pci_bus_mastering();

    owned_pool<memory_map_snapshot> snapshot;
    if (auto status = get_memory_map_snapshot(snapshot, /*install=*/true); failed(status)) return status;
    memory_map_snapshot& map = *snapshot.hand_to_kernel();

    if (auto status = callback(map, context); failed(status)) return status;
    if (auto status = boot_services().ExitBootServices(image, map.memory_map_key); status != EFI_INVALID_PARAMETER) {
        return status;
    }

    // The firmware has changed the map behind our back. It is half shut down by now, and allows only this.
    if (auto status = refresh_snapshot(map); failed(status)) return status;
    if (auto status = callback(map, context); failed(status)) return status;
    return boot_services().ExitBootServices(image, map.memory_map_key);
}

}  // namespace

efi_status exit_boot(efi_handle image, boot_params& zero_page) {
    const exit_boot_context context = {zero_page, zero_page.efi_info};
    e820_extension extension = {};
    if (auto status = allocate_for_conversion(extension); failed(status)) return status;
    if (auto status = exit_boot_services_with_retry(image, context, fill_efi_info); failed(status)) return status;

    // There is nobody left to tell, and a kernel that knew only part of the map could overwrite the rest.
    if (failed(convert_to_e820(zero_page, extension.buffer.hand_to_kernel(), extension.capacity))) halt_processor();
    return EFI_SUCCESS;
}

}  // namespace quern
