#include "tools/boot_header.h"

#include "lib/arithmetic.h"
#include "lib/pc.h"
#include "lib/x86.h"
#include "tools/embedded.h"
#include "tools/payload.h"

namespace quern {
namespace {

constexpr u8 SHORT_JUMP = 0xeb;
constexpr u8 SHORT_JUMP_SIZE = 2;

// What the oldest loaders expect.
constexpr u16 SYSTEM_SEGMENT = 0x1000;
constexpr u16 SETUP_MOVE_SIZE = 0x8000;

// The header's pointers into the setup count from the end of the boot sector.
u16 setup_pointer_to(const char* symbol) {
    return static_cast<u16>(elf_file(linked_setup.content()).symbol(symbol) - SECTOR_SIZE);
}

// The entries move the image so that its run-time area ends at output + init_size. That leaves one thing to choose:
// how far above the output the moved image starts. We take the least distance that is safe.
u64 derive_init_size(const elf_file& linked, const kernel_facts& kernel, byte_view payload) {
    const auto distance_to_put = [&](const char* symbol, u64 at_least) {
        return at_least - min(at_least, linked.symbol(symbol));
    };
    const u64 distance = std::max({
        // The decoder's writes never reach input that it has yet to read.
        distance_to_put("input_data", in_place_distance(payload)),
        // The code, the stack and the page tables lie above both the decoded file and the placed kernel.
        distance_to_put("image_code", max(kernel.file_size, kernel.span)),
        // An image that is loaded at the output uses its own variables while it already runs on the target's stack.
        distance_to_put("entry_stack", linked.symbol("image_variables_end")),
    });
    // The page tables need their alignment.
    return align_up(distance, PAGE_SIZE) + linked.symbol("runtime_area_end");
}

}  // namespace

setup_header make_setup_header(const elf_file& linked, const kernel_facts& kernel, byte_view payload) {
    return {
        .setup_sects = SETUP_SIZE / SECTOR_SIZE - 1,
        .root_flags = ROOT_READ_ONLY,
        .syssize = low_half(linked.symbol("image_file_end") / PARAGRAPH_SIZE),
        .vid_mode = VID_MODE_NORMAL,
        .boot_flag = BOOT_FLAG,
        .jump = {SHORT_JUMP, SETUP_ENTRY_OFFSET - SECTOR_SIZE - SHORT_JUMP_SIZE},
        .header = SETUP_HEADER_MAGIC,
        .version = BOOT_PROTOCOL_VERSION,
        .start_sys_seg = SYSTEM_SEGMENT,
        .kernel_version = setup_pointer_to("version_text"),
        .loadflags = LOADED_HIGH,
        .setup_move_size = SETUP_MOVE_SIZE,
        .code32_start = MiB,
        .heap_end_ptr = static_cast<u16>(setup_pointer_to("setup_variables_end") + SETUP_STACK_SIZE),
        .initrd_addr_max = INITRD_ADDRESS_MAX,
        .kernel_alignment = KERNEL_ALIGNMENT,
        .relocatable_kernel = true,
        .min_alignment = __builtin_ctz(LARGE_PAGE_SIZE),
        .xloadflags = XLF_KERNEL_64 | XLF_CAN_BE_LOADED_ABOVE_4G | XLF_EFI_HANDOVER_64 | XLF_EFI_KEXEC | XLF_5LEVEL,
        .cmdline_size = COMMAND_LINE_SIZE - 1,
        .payload_offset = low_half(linked.symbol("input_data")),
        .payload_length = low_half(payload.size()),
        .pref_address = KERNEL_LINK_BASE,
        .init_size = low_half(derive_init_size(linked, kernel, payload)),
        .handover_offset = low_half(linked.symbol("handover_entry_64") - LONG_MODE_ENTRY_OFFSET),
        .kernel_info_offset = low_half(linked.symbol("kernel_info")),
    };
}

}  // namespace quern
