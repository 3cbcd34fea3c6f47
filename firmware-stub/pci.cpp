#include "firmware-stub/pci.h"

#include "firmware-stub/handle_list.h"
#include "firmware-stub/kernel_tables.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/uefi/pci.h"

namespace quern {
namespace {

// Words of the configuration space.
enum config_word : u32 { VENDOR_ID = 0x00, DEVICE_ID = 0x02, COMMAND = 0x04, CLASS_CODE = 0x0a };
constexpr u16 BUS_MASTER_ENABLE = 0x0004;
constexpr u16 VGA_CONTROLLER = 0x0300;
constexpr u16 PCI_TO_PCI_BRIDGE = 0x0604;

constexpr u64 MAX_ROM_SIZE = 16 * MiB;

efi_status read_config(EFI_PCI_IO_PROTOCOL& pci, config_word word, u16& value) {
    return pci.Pci.Read(&pci, EfiPciIoWidthUint16, word, 1, &value);
}

efi_status write_config(EFI_PCI_IO_PROTOCOL& pci, config_word word, u16 value) {
    return pci.Pci.Write(&pci, EfiPciIoWidthUint16, word, 1, &value);
}

// False when the firmware's search fails. Whatever goes wrong leaves the list empty.
bool list_pci_functions(handle_list& pci_handle) {
    usize handle_bytes;
    const efi_status status = query_handle_bytes(EFI_PCI_IO_PROTOCOL::GUID, handle_bytes);
    if (status != EFI_BUFFER_TOO_SMALL) return status == EFI_SUCCESS || status == EFI_NOT_FOUND;
    if (failed(pci_handle.allocate(handle_bytes))) {
        stub_print(STUB_ERROR "Failed to allocate memory for 'pci_handle'\n");
        return true;
    }
    return !failed(pci_handle.locate(EFI_PCI_IO_PROTOCOL::GUID));
}

bool has_option_rom(const EFI_PCI_IO_PROTOCOL& pci) {
    return pci.RomImage && pci.RomSize != 0 && pci.RomSize <= MAX_ROM_SIZE;
}

efi_status identify_function(EFI_PCI_IO_PROTOCOL& pci, pci_rom_record& rom) {
    if (auto status = read_config(pci, VENDOR_ID, rom.vendor); failed(status)) {
        return reported(status, STUB_ERROR "Failed to read rom->vendor\n");
    }
    if (auto status = read_config(pci, DEVICE_ID, rom.devid); failed(status)) {
        return reported(status, STUB_ERROR "Failed to read rom->devid\n");
    }
    return pci.GetLocation(&pci, &rom.location_segment, &rom.location_bus, &rom.location_device,
                           &rom.location_function);
}

efi_status capture_option_rom(EFI_PCI_IO_PROTOCOL& pci, boot_params& zero_page) {
    const u64 size = sizeof(pci_rom_record) + pci.RomSize;
    owned_pool<pci_rom_record> rom;
    if (auto status = allocate_pool(EfiLoaderData, size, rom); failed(status)) {
        return reported(status, STUB_ERROR "Failed to allocate memory for 'rom'\n");
    }
    *rom = {.head = {.type = SETUP_DATA_PCI_ROM, .len = low_half(size - sizeof(setup_data_record))},
            .rom_bytes = pci.RomSize};
    if (auto status = identify_function(pci, *rom); failed(status)) return status;
    memcpy(rom->rom_data(), pci.RomImage, pci.RomSize);
    append_setup_data(zero_page, &rom.hand_to_kernel()->head);
    return EFI_SUCCESS;
}

// A driver must not find its device cut off. Bus 0 is behind no bridge, and the screen is worth keeping.
void disconnect_drivers(efi_handle handle) {
    auto* pci = find_protocol<EFI_PCI_IO_PROTOCOL>(handle);
    usize segment, bus, device, function;
    u16 class_code;
    if (!pci || failed(pci->GetLocation(pci, &segment, &bus, &device, &function)) || bus == 0) return;
    if (failed(read_config(*pci, CLASS_CODE, class_code)) || class_code == VGA_CONTROLLER) return;
    ignore(boot_services().DisconnectController(handle, nullptr, nullptr));
}

void close_bridge(efi_handle handle) {
    auto* pci = find_protocol<EFI_PCI_IO_PROTOCOL>(handle);
    u16 class_code, command;
    if (!pci || failed(read_config(*pci, CLASS_CODE, class_code)) || class_code != PCI_TO_PCI_BRIDGE) return;
    if (failed(read_config(*pci, COMMAND, command)) || !(command & BUS_MASTER_ENABLE)) return;
    if (failed(write_config(*pci, COMMAND, command ^ BUS_MASTER_ENABLE))) {
        stub_print(STUB_ERROR "Failed to disable PCI busmastering\n");
    }
}

}  // namespace

void capture_pci_option_roms(boot_params& zero_page) {
    handle_list pci_handle;
    if (!list_pci_functions(pci_handle)) return;
    for (efi_handle handle : pci_handle) {
        auto* pci = find_protocol<EFI_PCI_IO_PROTOCOL>(handle);
        if (pci && has_option_rom(*pci)) ignore(capture_option_rom(*pci, zero_page));
    }
}

void stop_pci_bus_mastering() {
    handle_list pci_handle;
    if (!list_pci_functions(pci_handle)) stub_print(STUB_ERROR "Failed to locate PCI I/O handles'\n");
    for (efi_handle handle : pci_handle) disconnect_drivers(handle);
    for (efi_handle handle : pci_handle) close_bridge(handle);
}

}  // namespace quern
