// The two ways into the stub, and the main routine that both lead to.
#pragma once

#include "firmware-stub/uefi/system_table.h"
#include "image/zero_page.h"

namespace quern {

extern "C" {

// The firmware calls this. It returns only when the table is no system table.
EFIAPI efi_status pe_image_entry(efi_handle image, EFI_SYSTEM_TABLE* table);

// A boot loader calls this, with a zero page of its own, while boot services last.
[[noreturn]] void handover_entry_64(efi_handle image, EFI_SYSTEM_TABLE* table, boot_params* zero_page);

// Ends in the kernel, or in the firmware's Exit. Without a system table to exit through, it halts.
[[noreturn]] void efi_stub_entry(efi_handle image, EFI_SYSTEM_TABLE* table, boot_params* zero_page);
}

}  // namespace quern
