#include "decompressor/extract_kernel.h"

#include "decompressor/boot_heap.h"
#include "decompressor/command_line.h"
#include "decompressor/console.h"
#include "decompressor/early_serial.h"
#include "decompressor/identity_map.h"
#include "decompressor/interrupt_table.h"
#include "decompressor/kernel_placement.h"
#include "decompressor/memory_acceptance.h"
#include "decompressor/paging_switch.h"
#include "decompressor/rsdp.h"
#include "decompressor/tdx.h"
#include "image/build_constants.h"
#include "lib/machine.h"

namespace quern {
namespace {

constexpr u64 DESTINATION_LIMIT = u64{1} << 46;

void adopt_zero_page(boot_params& zero_page) {
    zero_page.hdr.loadflags &= static_cast<u8>(~KASLR_FLAG);
    zero_page_pointer = &zero_page;
    // These are positions on the line, so the later word wins.
    if (find_option_flag("mem_encrypt=on") > find_option_flag("mem_encrypt=off")) {
        zero_page.hdr.xloadflags |= XLF_MEM_ENCRYPTION;
    }
    clear_stale_zero_page_fields(zero_page);
}

void open_console(const boot_params& zero_page) {
    use_text_screen(zero_page.screen_info);
    early_port_io_table.read8 = pio_read8;
    early_port_io_table.write8 = pio_write8;
    early_port_io_table.write16 = pio_write16;
    detect_tdx_guest();
    early_console_setup();
}

void report_placement(u64 output, u64 needed_size) {
    console_write_fact("input_data: 0x", address_of(input_data));
    console_write_fact("input_len: 0x", input_len);
    console_write_fact("output: 0x", output);
    console_write_fact("output_len: 0x", output_len);
    console_write_fact("kernel_total_size: 0x", kernel_total_size);
    console_write_fact("needed_size: 0x", needed_size);
    console_write_fact("trampoline_32bit: 0x", trampoline_32bit);
}

void prepare_output_buffer(u64 output, u64 needed_size) {
    if (find_unaccepted_memory_table()) {
        console_write("Accepting memory... ");
        accept_recorded_range(output, needed_size);
    }
    // Nothing here touches the kernel's uninitialised tail, and the kernel starts with no handler to map it.
    map_identity_range(output, output + needed_size);
}

void report_entry(u64 entry_offset) {
    console_write("done.\nBooting the kernel (entry_offset: 0x");
    console_write_hex(entry_offset);
    console_write(").\n");
}

void report_ignored_nmis() {
    if (ignored_nmi_count == 0) return;
    console_write("Spurious early NMIs ignored: ");
    console_write_decimal(ignored_nmi_count);
    console_write("\n");
}

}  // namespace

void check_destination(u64 output, u64 heap, u64 needed_size) {
    if (!is_aligned(output, LARGE_PAGE_SIZE)) fatal_error("Destination physical address inappropriately aligned");
    if (heap >= DESTINATION_LIMIT) fatal_error("Destination address too large");
    if (!fits_kernel_mapping_area(needed_size)) {
        fatal_error("Destination virtual address is beyond the kernel mapping area");
    }
}

u8* extract_kernel(boot_params* zero_page, u8* output) {
    adopt_zero_page(*zero_page);
    open_console(*zero_page);
    zero_page->acpi_rsdp_addr = find_rsdp_address();
    console_write("early console in extract_kernel\n");
    boot_heap_setup();

    const u64 needed_size = output_buffer_size(output_len, kernel_total_size);
    report_placement(address_of(output), needed_size);
    check_destination(address_of(output), address_of(boot_heap_area), needed_size);

    console_write("\nDecompressing Quern... ");
    prepare_output_buffer(address_of(output), needed_size);
    const u64 entry_offset = decompress_and_place_kernel(output, fatal_error);
    report_entry(entry_offset);

    load_null_idt();
    report_ignored_nmis();
    return output + entry_offset;
}

}  // namespace quern
