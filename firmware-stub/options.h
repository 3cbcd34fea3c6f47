// The words of the kernel's command line that are meant for the stub.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

extern bool opt_noinitrd;
extern i32 opt_mem_encrypt;  // 1: on, -1: off, 0: not said
extern bool opt_nochunk;
extern bool opt_disable_pci_dma;

// Sets the above, stub_log_level and gop_option. The command line may be null.
efi_status parse_stub_options(const char* command_line);

// The spare flag is free for a new item of the "efi" option to set.
bool efi_spare_flag_clear();

}  // namespace quern
