// The stub's way to the firmware: its services, its protocols and its configuration tables.
#pragma once

#include "firmware-stub/uefi/loaded_image.h"

namespace quern {

extern EFI_SYSTEM_TABLE* system_table;
// Null on the handover road.
extern EFI_LOADED_IMAGE_PROTOCOL* loaded_image;

// False when it is no system table. Nothing may be called through it then, not even the console.
[[nodiscard]] bool adopt_system_table(EFI_SYSTEM_TABLE* table);

inline EFI_BOOT_SERVICES& boot_services() { return *system_table->BootServices; }
inline EFI_RUNTIME_SERVICES& runtime_services() { return *system_table->RuntimeServices; }

// No owner gives anything back on the way, so none may be alive.
[[noreturn]] void exit_to_firmware(efi_handle image, efi_status status);

template <typename protocol>
efi_status locate_protocol(protocol*& interface) {
    return boot_services().LocateProtocol(&protocol::GUID, nullptr, reinterpret_cast<void**>(&interface));
}

template <typename protocol>
efi_status handle_protocol(efi_handle handle, protocol*& interface) {
    return boot_services().HandleProtocol(handle, &protocol::GUID, reinterpret_cast<void**>(&interface));
}

// The protocol of the device that the path leads to. The path moves on to the part behind that device.
template <typename protocol>
efi_status follow_device_path(const EFI_DEVICE_PATH_PROTOCOL*& path, protocol*& interface) {
    efi_handle device;
    if (auto status = boot_services().LocateDevicePath(&protocol::GUID, &path, &device); failed(status)) return status;
    return handle_protocol(device, interface);
}

// For those who do not care why a protocol is not to be had: these give null.
template <typename protocol>
protocol* find_protocol() {
    protocol* interface;
    return failed(locate_protocol(interface)) ? nullptr : interface;
}

template <typename protocol>
protocol* find_protocol(efi_handle handle) {
    protocol* interface;
    return failed(handle_protocol(handle, interface)) ? nullptr : interface;
}

bool has_protocol(efi_handle handle, const efi_guid& protocol);

// The first table with that GUID, or null.
void* find_config_table(const efi_guid& guid);
// It takes the place of any table with that GUID; null just removes that one.
efi_status install_config_table(const efi_guid& guid, void* table);

}  // namespace quern
