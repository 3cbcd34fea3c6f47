// The fixed places and sizes of the image. They are macros so that assembly and link scripts can use them too.
#pragma once

#include "lib/x86.h"

// The file: the setup, with the headers in its first sectors, and then the protected-mode image.
#define SECTOR_SIZE 0x200
#define SETUP_HEADER_OFFSET 0x1f1
#define SETUP_ENTRY_OFFSET 0x26c
#define SETUP_SIZE 0x4000
#define SETUP_STACK_SIZE 0x400
#define VERSION_TEXT_SIZE 128
#define FILE_ALIGNMENT 0x200
#define FILE_CHECKSUM_SIZE 4

// In the setup's segment: the two words of the old command-line protocol, and the value that ends the setup's data.
#define OLD_COMMAND_LINE_OFFSET 0x20
#define SETUP_END_MARKER 0x2e444e45  // "END."

// The run-time area, which starts with the protected-mode image at _head.
#define LONG_MODE_ENTRY_OFFSET 0x200
#define ENTRY_STACK_SIZE 0x4000
#define BOOT_PGT_SIZE 0x20000
// The 32-bit entry's map of the low 4 GiB takes the first pages of that: two upper tables and one for each gigabyte.
#define ENTRY_MAP_GIGABYTES 4
#define ENTRY_MAP_SIZE ((2 + ENTRY_MAP_GIGABYTES) * PAGE_SIZE)

// The start of the output buffer stands for this address of the kernel's link, and never lies below it.
#define KERNEL_LINK_BASE 0x1000000
// A loader may ask for less, down to a large page.
#define KERNEL_ALIGNMENT 0x1000000
// On the boot-protocol road, the output buffer counted from the link base must end within this.
#define KERNEL_MAPPING_AREA 0x20000000

// The fields of the zero page that assembly reads; zero_page.h holds them to its records.
#define ZERO_PAGE_SCRATCH 0x1e4
#define ZERO_PAGE_LOADFLAGS 0x211
#define LOADFLAGS_CAN_USE_HEAP 0x80
#define ZERO_PAGE_HEAP_END_PTR 0x224
#define ZERO_PAGE_KERNEL_ALIGNMENT 0x230
#define ZERO_PAGE_INIT_SIZE 0x260
