// The selectors of setup_gdt_entries. The boot protocol promises the first two to the 32-bit entry.
#pragma once

#define BOOT_CODE_SELECTOR 0x10
#define BOOT_DATA_SELECTOR 0x18
#define BOOT_TSS_SELECTOR 0x20
