#include "firmware-stub/secure_boot.h"

#include "firmware-stub/firmware.h"
#include "firmware-stub/messages.h"

namespace quern {
namespace {

constexpr char16_t OVERWRITE_VARIABLE[] = u"MemoryOverwriteRequestControl";
constexpr u8 CLEAR_MEMORY = 0x01;

efi_status read_byte(const char16_t* name, const efi_guid& vendor, u8& value, u32* attributes = nullptr) {
    usize size = sizeof value;
    return runtime_services().GetVariable(name, &vendor, attributes, &size, &value);
}

bool is_in_setup_mode() {
    u8 setup_mode = 0;
    ignore(read_byte(u"SetupMode", EFI_GLOBAL_VARIABLE, setup_mode));
    return setup_mode == 1;
}

// Only code that ran earlier in this boot can have made a volatile variable. A lasting one could be anyone's.
bool is_waived_by_first_stage() {
    u8 waived;
    u32 attributes;
    if (failed(read_byte(u"MokSBStateRT", MOK_VARIABLE_GUID, waived, &attributes))) return false;
    return !(attributes & EFI_VARIABLE_NON_VOLATILE) && waived == 1;
}

}  // namespace

secure_boot_state get_secure_boot_state() {
    u8 enforced;
    const efi_status status = read_byte(u"SecureBoot", EFI_GLOBAL_VARIABLE, enforced);
    if (status == EFI_NOT_FOUND) return secure_boot_state::disabled;
    if (failed(status)) {
        stub_print(STUB_ERROR "Could not determine UEFI Secure Boot status.\n");
        return secure_boot_state::undetermined;
    }
    if (is_in_setup_mode() || enforced == 0 || is_waived_by_first_stage()) return secure_boot_state::disabled;
    stub_print(STUB_INFO "UEFI Secure Boot is enabled.\n");
    return secure_boot_state::enabled;
}

efi_status request_memory_overwrite() {
    const efi_guid* vendor = &MEMORY_ONLY_RESET_CONTROL_GUID;
    usize size = 0;
    if (runtime_services().GetVariable(OVERWRITE_VARIABLE, vendor, nullptr, &size, nullptr) == EFI_NOT_FOUND) {
        return EFI_NOT_FOUND;
    }
    const u32 attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
    return runtime_services().SetVariable(OVERWRITE_VARIABLE, vendor, attributes, sizeof CLEAR_MEMORY, &CLEAR_MEMORY);
}

}  // namespace quern
