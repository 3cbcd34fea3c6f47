/*
 * The whole extraction is run on a fake machine: a packed kernel is loaded, page tables and
 * exception handlers are set up, and extract_kernel unpacks into an aligned buffer. The tests then
 * look at the returned entry, the console text, the boot parameters and the mappings. One of them
 * puts a TDX module in between, so that port traffic and memory acceptance go through calls to the
 * host. The last gives destinations that must be refused.
 */
#include "decompressor/extract_kernel.h"

#include <gmock/gmock.h>

#include "decompressor/identity_map.h"
#include "decompressor/memory_acceptance.h"
#include "decompressor/rsdp.h"
#include "image/build_constants.h"
#include "lib/format.h"
#include "tests/decompressor/efi_tables.h"
#include "tests/decompressor/page_walk.h"
#include "tests/support/fake_machine.h"
#include "tests/support/kernel_builder.h"
#include "tools/payload.h"

namespace quern {
namespace {

using testing::HasSubstr;

// A machine as the relocated tail leaves it, with a kernel whose tail reaches into a third large page.
struct booting_machine : fake_machine {
    explicit booting_machine(const char* command_line) : fake_machine(command_line) {
        // Building and packing the kernel is done once for all tests, and the statics also keep
        // the payload alive while a machine refers to it.
        static const bytes file = [] {
            kernel_builder kernel(noise(0x100), noise(0x100), 4 * MiB);
            kernel.header.e_entry += 0x20;
            return kernel.file();
        }();
        static const bytes payload = pack_payload(file);
        load_payload(payload, check_kernel(file));
        install_exception_idt();
        build_boot_identity_maps(&zero_page);
    }

    u8* extract() { return extract_kernel(&zero_page, output); }

    bytes room = bytes(8 * MiB);
    // Aligning costs less than 2 MiB of the 8, so the needed 6 MiB fit behind the result. It reads
    // room, which therefore has to be declared first.
    u8* output = at_address(align_up(address_of(room.data()), 2 * MiB));
};

TEST(extract_kernel, reports_each_step_and_leaves_the_kernel_mapped_and_without_our_handlers) {
    booting_machine machine("earlyprintk=serial");
    for (int i = 0; i < 12; ++i) count_spurious_nmi(nullptr, 0);
    EXPECT_EQ(machine.extract(), machine.output + 0x20);

    // Addresses and lengths are known only at run time. The kernel's 0x401100 bytes are rounded up
    // to whole 2 MiB pages, which gives the needed 0x600000.
    char expected[1000];
    format_to_buffer(expected, sizeof expected,
                     "No EFI environment detected.\n"
                     "early console in extract_kernel\n"
                     "input_data: 0x%p\ninput_len: 0x%016x\noutput: 0x%p\noutput_len: 0x%016x\n"
                     "kernel_total_size: 0x0000000000401100\n"
                     "needed_size: 0x0000000000600000\n"
                     "trampoline_32bit: 0x0000000000000000\n"
                     "\nDecompressing Quern... No EFI environment detected.\n"
                     "Parsing ELF... done.\n"
                     "Booting the kernel (entry_offset: 0x0000000000000020).\n"
                     "Spurious early NMIs ignored: 12\n",
                     input_data, input_len, machine.output, output_len);
    EXPECT_EQ(machine.console(), expected);
    // Offset 0x401000 is in the third large page, the one that just the kernel's tail reaches.
    EXPECT_TRUE(is_identity_mapped(machine.cr3, address_of(machine.output) + 0x401000));
    EXPECT_EQ(machine.idt->limit + machine.idt->base, 0);
}

TEST(extract_kernel, the_later_mem_encrypt_word_decides) {
    const std::pair<const char*, u16> cases[] = {
        {"mem_encrypt=on", 0x81},
        {"mem_encrypt=off mem_encrypt=on", 0x81},
        {"mem_encrypt=on mem_encrypt=off", 0x01},
        {nullptr, 0x01},
    };
    for (const auto& [line, xloadflags] : cases) {
        SCOPED_TRACE(line);
        booting_machine machine(line);
        machine.zero_page.hdr.loadflags = 0xff;
        machine.zero_page.hdr.xloadflags = 0x01;
        machine.extract();
        EXPECT_EQ(u16{machine.zero_page.hdr.xloadflags}, xloadflags);
        // Bit 1 is cleared whatever the command line says, and the other bits stay: 0xff becomes
        // 0xfd. Likewise mem_encrypt=on adds 0x80 to the 0x01 that xloadflags had.
        EXPECT_EQ(machine.zero_page.hdr.loadflags, 0xfd);
    }
}

TEST(extract_kernel, a_tdx_guest_speaks_through_its_host_and_accepts_just_the_output_buffer) {
    booting_machine machine("earlyprintk=serial");
    struct {
        unaccepted_memory_table head;
        // One bit stands for 2 MiB, counted from 2 MiB below the output. The 6 MiB of output are
        // bits 1 to 3, so accepting them turns 0xff into 0b1111'0001 and leaves the neighbours on
        // both sides unaccepted.
        u64 bitmap;
    } unaccepted = {{1, 2 * MiB, address_of(machine.output) - 2 * MiB, 1}, 0xff};
    static efi_tables tables;
    tables.offer(machine.zero_page, 64,
                 {{ACPI_TABLE_GUID, 0xace0}, {UNACCEPTED_MEMORY_TABLE_GUID, address_of(&unaccepted)}});

    fake_uart hosts_uart;
    // This plays the host. Leaf 6 accepts memory, and other calls are port accesses: r14 holds the
    // port, r13 is 0 for a read answered in r11, and otherwise r15 holds the byte to write.
    // Returning 0 reports success.
    machine.use_tdx_module([&](u64 leaf, tdx_call_args& request) {
        const auto offset = static_cast<u16>(request.r14 - 0x3f8);
        if (leaf == 6) {
            EXPECT_EQ(*machine.output, 0) << "the output was touched before it was accepted";
        } else if (request.r13 == 0) {
            request.r11 = hosts_uart.read(offset);
        } else {
            hosts_uart.write(offset, static_cast<u8>(request.r15));
        }
        return 0;
    });
    machine.extract();
    EXPECT_THAT(hosts_uart.sent, HasSubstr("Decompressing Quern... Accepting memory... Parsing ELF... done."));
    // A direct port access would be logged here, so an empty log shows that all serial output took
    // the way through the host.
    EXPECT_TRUE(machine.port_log.empty());
    EXPECT_EQ(unaccepted.bitmap, 0b1111'0001);
    EXPECT_EQ(u64{machine.zero_page.acpi_rsdp_addr}, 0xace0);
}

TEST(extract_kernel, an_impossible_destination_halts) {
    const struct {
        u64 output, heap, needed_size;
        const char* message;
    } cases[] = {
        {17 * MiB, 0, 0, "Destination physical address inappropriately aligned"},
        {18 * MiB, u64{1} << 46, 0, "Destination address too large"},
        {18 * MiB, 0, 0x1f200000, "Destination virtual address is beyond the kernel mapping area"},
    };
    for (const auto& row : cases) {
        EXPECT_TRUE(
            fake_machine().halts_with(row.message, [&] { check_destination(row.output, row.heap, row.needed_size); }));
    }
    booting_machine machine(nullptr);
    // These are the largest values that pass: a heap one byte below 2^46, and 0x1f000000 where 2
    // MiB more is refused above.
    EXPECT_NO_THROW(check_destination(18 * MiB, (u64{1} << 46) - 1, 0x1f000000));
    // One page off breaks the 2 MiB alignment, which shows that extract_kernel applies the check
    // itself.
    machine.output += PAGE_SIZE;
    EXPECT_THROW(machine.extract(), machine_halted);
}

}  // namespace
}  // namespace quern
