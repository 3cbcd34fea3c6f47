// The header of the x86 boot protocol, version 2.15: our contract with boot loaders. It lies at the same offset in the
// file and in the zero page.
#pragma once

#include "image/layout.h"
#include "lib/types.h"

namespace quern {

constexpr u16 BOOT_FLAG = 0xaa55;
constexpr u32 SETUP_HEADER_MAGIC = signature("HdrS");
constexpr u16 BOOT_PROTOCOL_VERSION = 0x020f;

// loadflags
constexpr u8 LOADED_HIGH = 0x01;
constexpr u8 KASLR_FLAG = 0x02;
constexpr u8 QUIET_FLAG = 0x20;
constexpr u8 KEEP_SEGMENTS = 0x40;
constexpr u8 CAN_USE_HEAP = LOADFLAGS_CAN_USE_HEAP;

// xloadflags
constexpr u16 XLF_KERNEL_64 = 0x01;
constexpr u16 XLF_CAN_BE_LOADED_ABOVE_4G = 0x02;
constexpr u16 XLF_EFI_HANDOVER_32 = 0x04;
constexpr u16 XLF_EFI_HANDOVER_64 = 0x08;
constexpr u16 XLF_EFI_KEXEC = 0x10;
constexpr u16 XLF_5LEVEL = 0x20;
constexpr u16 XLF_MEM_ENCRYPTION = 0x80;

// vid_mode
constexpr u16 VID_MODE_NORMAL = 0xffff;
constexpr u16 VID_MODE_EXT = 0xfffe;
constexpr u16 VID_MODE_ASK = 0xfffd;
constexpr u16 VID_MODE_CURRENT = 0x0f04;
constexpr u16 VID_MODE_RECALC = 0x8000;  // added to a mode

constexpr u16 ROOT_READ_ONLY = 1;
constexpr u32 INITRD_ADDRESS_MAX = 0x7fffffff;
// With its terminator.
constexpr u32 COMMAND_LINE_SIZE = 2048;

struct [[gnu::packed]] setup_header {
    u8 setup_sects;
    u16 root_flags;
    u32 syssize;
    u16 ram_size;
    u16 vid_mode;
    u16 root_dev;
    u16 boot_flag;
    u8 jump[2];
    u32 header;
    u16 version;
    u32 realmode_swtch;
    u16 start_sys_seg;
    u16 kernel_version;
    u8 type_of_loader;
    u8 loadflags;
    u16 setup_move_size;
    u32 code32_start;
    u32 ramdisk_image;
    u32 ramdisk_size;
    u32 bootsect_kludge;
    u16 heap_end_ptr;
    u8 ext_loader_ver;
    u8 ext_loader_type;
    u32 cmd_line_ptr;
    u32 initrd_addr_max;
    u32 kernel_alignment;
    u8 relocatable_kernel;
    u8 min_alignment;
    u16 xloadflags;
    u32 cmdline_size;
    u32 hardware_subarch;
    u64 hardware_subarch_data;
    u32 payload_offset;
    u32 payload_length;
    u64 setup_data;
    u64 pref_address;
    u32 init_size;
    u32 handover_offset;
    u32 kernel_info_offset;
};
static_assert(SETUP_HEADER_OFFSET + offsetof(setup_header, jump) == SECTOR_SIZE);
static_assert(SETUP_HEADER_OFFSET + sizeof(setup_header) == SETUP_ENTRY_OFFSET);

}  // namespace quern
