// The selectors of image_gdt. The paging trampoline expects the two code segments here in any table.
#pragma once

#define CODE32_SELECTOR 0x08
#define CODE64_SELECTOR 0x10
#define DATA_SELECTOR 0x18
#define TSS_SELECTOR 0x20
