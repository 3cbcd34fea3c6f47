#include "firmware-stub/firmware.h"

#include "lib/arithmetic.h"
#include "lib/machine.h"

namespace quern {

EFI_SYSTEM_TABLE* system_table;
EFI_LOADED_IMAGE_PROTOCOL* loaded_image;

bool adopt_system_table(EFI_SYSTEM_TABLE* table) {
    system_table = table;
    return table->Hdr.Signature == EFI_SYSTEM_TABLE_SIGNATURE;
}

void exit_to_firmware(efi_handle image, efi_status status) {
    ignore(boot_services().Exit(image, status, 0, nullptr));
    // Exit comes back when the handle is not that of the running image, which a handover loader can get wrong.
    halt_processor();
}

bool has_protocol(efi_handle handle, const efi_guid& protocol) {
    void* interface;
    return !failed(boot_services().HandleProtocol(handle, &protocol, &interface));
}

void* find_config_table(const efi_guid& guid) {
    for (u32 i = 0; i < low_half(system_table->NumberOfTableEntries); ++i) {
        const EFI_CONFIGURATION_TABLE& entry = system_table->ConfigurationTable[i];
        if (entry.VendorGuid == guid) return entry.VendorTable;
    }
    return nullptr;
}

efi_status install_config_table(const efi_guid& guid, void* table) {
    return boot_services().InstallConfigurationTable(&guid, table);
}

}  // namespace quern
