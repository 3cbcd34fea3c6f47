// The zero page: all that the kernel learns of the machine, in the layout of the x86 boot protocol.
#pragma once

#include "image/setup_header.h"
#include "lib/arithmetic.h"
#include "lib/x86.h"

namespace quern {

// orig_video_isVGA
enum screen_kind : u8 {
    SCREEN_VGA_TEXT = 0x01,
    SCREEN_VESA_FRAME_BUFFER = 0x23,
    SCREEN_EFI_FRAME_BUFFER = 0x70,
};

// flags
constexpr u8 SCREEN_NO_CURSOR = 0x01;
// capabilities
constexpr u32 SCREEN_SKIP_QUIRKS = 0x01;
constexpr u32 SCREEN_64BIT_BASE = 0x02;

struct [[gnu::packed]] screen_info {
    u8 orig_x;
    u8 orig_y;
    u16 ext_mem_k;
    u16 orig_video_page;
    u8 orig_video_mode;
    u8 orig_video_cols;
    u8 flags;
    u8 unused_09;
    u16 orig_video_ega_bx;
    u16 unused_0c;
    u8 orig_video_lines;
    u8 orig_video_isVGA;
    u16 orig_video_points;

    u16 lfb_width;
    u16 lfb_height;
    u16 lfb_depth;
    u32 lfb_base;
    u32 lfb_size;
    u32 unused_20;
    u16 lfb_linelength;
    u8 red_size, red_pos;
    u8 green_size, green_pos;
    u8 blue_size, blue_pos;
    u8 rsvd_size, rsvd_pos;
    u16 vesapm_seg;
    u16 vesapm_off;
    u16 pages;
    u16 vesa_attributes;
    u32 capabilities;
    u32 ext_lfb_base;
    u16 unused_3e;
};
static_assert(offsetof(screen_info, lfb_linelength) == 0x24 && offsetof(screen_info, capabilities) == 0x36);
static_assert(sizeof(screen_info) == 0x40);

// The BIOS's answer about SpeedStep.
struct [[gnu::packed]] ist_info {
    u32 signature;
    u32 command;
    u32 event;
    u32 perf_level;
};

constexpr u32 EFI64_LOADER_SIGNATURE = signature("EL64");
constexpr u32 EFI32_LOADER_SIGNATURE = signature("EL32");

struct [[gnu::packed]] efi_info {
    u32 efi_loader_signature;
    u32 efi_systab;
    u32 efi_memdesc_size;
    u32 efi_memdesc_version;
    u32 efi_memmap;
    u32 efi_memmap_size;
    u32 efi_systab_hi;
    u32 efi_memmap_hi;
};

enum class secure_boot_state : u8 { unset, undetermined, disabled, enabled };

enum address_range_type : u32 {
    AddressRangeMemory = 1,
    AddressRangeReserved = 2,
    AddressRangeACPI = 3,
    AddressRangeNVS = 4,
    AddressRangeUnusable = 5,
    AddressRangePersistentMemory = 7,
};

struct [[gnu::packed]] e820_record {
    u64 range_base;
    u64 range_length;
    address_range_type range_type;
};
static_assert(sizeof(e820_record) == 20);

constexpr u8 E820_TABLE_SLOTS = 128;

struct [[gnu::packed]] boot_params {
    struct screen_info screen_info;
    u8 apm_bios_info[0x14];
    u8 unused_054[0x4];
    u64 tboot_addr;
    struct ist_info ist_info;
    u64 acpi_rsdp_addr;
    u8 unused_078[0x8];
    u8 hd0_info[0x10];
    u8 hd1_info[0x10];
    u8 sys_desc_table[0x10];
    u8 olpc_ofw_header[0x10];
    u32 ext_ramdisk_image;
    u32 ext_ramdisk_size;
    u32 ext_cmd_line_ptr;
    u8 unused_0cc[0x70];
    u32 cc_blob_address;
    u8 unused_140[0x80];
    struct efi_info efi_info;
    u32 alt_mem_k;
    u32 scratch;
    u8 e820_entries;
    u8 eddbuf_entries;
    u8 edd_mbr_sig_buf_entries;
    u8 kbd_status;
    secure_boot_state secure_boot;
    u8 unused_1ed[0x2];
    u8 sentinel;  // not 0 in the file, so it gives away a loader that copied more than the header
    u8 unused_1f0;
    setup_header hdr;
    u8 unused_26c[0x24];
    u8 edd_mbr_sig_buffer[0x40];
    e820_record e820_table[E820_TABLE_SLOTS];
    u8 unused_cd0[0x30];
    u8 eddbuf[0x1ec];
    u8 unused_eec[0x114];

    u64 command_line() const { return join_halves(ext_cmd_line_ptr, hdr.cmd_line_ptr); }
    // A loader's count is not trusted beyond the table.
    u8 e820_count() const { return min(e820_entries, E820_TABLE_SLOTS); }
};
static_assert(offsetof(boot_params, acpi_rsdp_addr) == 0x070 && offsetof(boot_params, ext_cmd_line_ptr) == 0x0c8);
static_assert(offsetof(boot_params, cc_blob_address) == 0x13c && offsetof(boot_params, efi_info) == 0x1c0);
static_assert(offsetof(boot_params, scratch) == ZERO_PAGE_SCRATCH && offsetof(boot_params, sentinel) == 0x1ef);
static_assert(offsetof(boot_params, hdr) == SETUP_HEADER_OFFSET);
static_assert(offsetof(boot_params, hdr.loadflags) == ZERO_PAGE_LOADFLAGS);
static_assert(offsetof(boot_params, hdr.heap_end_ptr) == ZERO_PAGE_HEAP_END_PTR);
static_assert(offsetof(boot_params, hdr.kernel_alignment) == ZERO_PAGE_KERNEL_ALIGNMENT);
static_assert(offsetof(boot_params, hdr.init_size) == ZERO_PAGE_INIT_SIZE);
static_assert(offsetof(boot_params, e820_table) == 0x2d0 && offsetof(boot_params, eddbuf) == 0xd00);
static_assert(sizeof(boot_params) == PAGE_SIZE);

// The zero page in use by the 64-bit code.
extern boot_params* zero_page_pointer;

// When the sentinel is set, zeroes every byte that a loader of old would not have known to fill.
void clear_stale_zero_page_fields(boot_params& zero_page);

}  // namespace quern
