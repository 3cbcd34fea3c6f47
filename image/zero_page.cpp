#include "image/zero_page.h"

#include "lib/memory.h"

namespace quern {
namespace {

struct byte_range {
    u32 offset;
    u32 length;
};

#define FIELD(name) (byte_range{offsetof(boot_params, name), sizeof(boot_params::name)})
constexpr byte_range zero_page_keep_list[] = {
    FIELD(screen_info),
    FIELD(apm_bios_info),
    FIELD(tboot_addr),
    FIELD(ist_info),
    FIELD(hd0_info),
    FIELD(hd1_info),
    FIELD(sys_desc_table),
    FIELD(olpc_ofw_header),
    FIELD(efi_info),
    FIELD(alt_mem_k),
    FIELD(scratch),
    FIELD(e820_entries),
    FIELD(eddbuf_entries),
    FIELD(edd_mbr_sig_buf_entries),
    FIELD(edd_mbr_sig_buffer),
    FIELD(secure_boot),
    FIELD(hdr),
    FIELD(e820_table),
    FIELD(eddbuf),
    FIELD(cc_blob_address),
};
#undef FIELD

u8 zero_page_rebuild_buffer[sizeof(boot_params)];

}  // namespace

boot_params* zero_page_pointer;

void clear_stale_zero_page_fields(boot_params& zero_page) {
    if (zero_page.sentinel == 0) return;

    // The first call comes before the image's variables are cleared.
    memset(zero_page_rebuild_buffer, 0, sizeof zero_page_rebuild_buffer);
    for (const auto& [offset, length] : zero_page_keep_list) {
        memcpy(zero_page_rebuild_buffer + offset, at_address(address_of(&zero_page) + offset), length);
    }
    memcpy(&zero_page, zero_page_rebuild_buffer, sizeof zero_page);
}

}  // namespace quern
