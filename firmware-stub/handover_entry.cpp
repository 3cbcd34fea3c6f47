// A boot loader copies only the file into memory, so what the firmware's own loader would have cleared is still dirty.
#include "firmware-stub/entries.h"

namespace quern {

// From the link script: the uninitialised data begins with the stack of the other entries, which we do not use.
extern "C" u8 entry_stack[], image_variables_end[];

// The firmware wants an aligned stack, and the boot protocol does not promise us one.
[[gnu::force_align_arg_pointer]] void handover_entry_64(efi_handle image, EFI_SYSTEM_TABLE* table,
                                                        boot_params* zero_page) {
    memset(entry_stack, 0, address_of(image_variables_end) - address_of(entry_stack));
    efi_stub_entry(image, table, zero_page);
}

}  // namespace quern
