/*
 * Tests two passes over the PCI functions that the firmware offers. One copies option ROMs into
 * setup_data records for the kernel; the other disconnects drivers and turns off bus mastering on
 * bridges.
 */
#include "firmware-stub/pci.h"

#include "image/setup_data.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

constexpr u16 NETWORK = 0x0200;

TEST(pci, option_roms_follow_the_loaders_records) {
    fake_firmware firmware;
    setup_data_record loaders = {};
    firmware.zero_page.hdr.setup_data = address_of(&loaders);
    const bytes rom = noise(100);
    // The first three functions are skipped for an empty ROM, one a byte over 16 MiB, and a
    // missing image. The fourth is lost to the failing read, which must leave neither a record nor
    // an allocation behind.
    firmware.add_pci_function(1, NETWORK, rom).RomSize = 0;
    firmware.add_pci_function(1, NETWORK, rom).RomSize = 16 * MiB + 1;
    firmware.add_pci_function(1, NETWORK, rom).RomImage = nullptr;
    firmware.add_pci_function(1, NETWORK, rom);
    firmware.fail("Pci.Read", EFI_DEVICE_ERROR);
    firmware.add_pci_function(2, NETWORK, rom);
    firmware.add_pci_function(3, NETWORK, bytes(16 * MiB));
    capture_pci_option_roms(firmware.zero_page);

    ASSERT_THAT(firmware.allocations, SizeIs(2));
    const setup_data_record& last = *loaders.successor()->successor();
    // The 0x40 bytes before the ROM are a 16-byte record header and 0x30 bytes about the device.
    // The record's length leaves out its own header: 100 + 0x30.
    const u64 head[] = {address_of(&last), join_halves(100 + 0x30, 3), 0x5678'1234, 100, 7, 2, 3, 4};
    EXPECT_EQ(bytes_at(loaders.next, 0x40 + 100), joined({bytes_of(head), rom}));
    EXPECT_EQ(last.len, 0x1000030);
    EXPECT_EQ(last.next, 0);
}

// Bit 0x4 of the command is bus mastering. It is cleared on bridges alone, so 0x0107 becomes
// 0x0103, and a bridge without it is not written at all. Functions on bus 0 and the display of
// class 0x0300 keep their drivers.
TEST(pci, drivers_behind_bridges_go_before_the_bridges_close) {
    const struct {
        u8 bus;
        u16 class_code, command;
        bool keeps_driver;
        u16 later_command;
    } cases[] = {
        {0, 0x0604, 0x0107, true, 0x0103},   {0, NETWORK, 0x0107, true, 0x0107}, {1, 0x0604, 0x0004, false, 0x0000},
        {1, 0x0604, 0x0003, false, 0x0003},  {1, 0x0300, 0x0107, true, 0x0107},  {1, 0x0380, 0x0107, false, 0x0107},
        {2, NETWORK, 0x0107, false, 0x0107},
    };
    fake_firmware firmware;
    // Without any PCI function the call must do nothing and print nothing.
    stop_pci_bus_mastering();

    std::vector<fake_pci_function*> functions;
    for (const auto& each : cases) {
        functions.push_back(&firmware.add_pci_function(each.bus, each.class_code));
        functions.back()->config[fake_pci_function::COMMAND] = each.command;
    }
    // The last function lies behind the bridges. Its driver must be gone before the first write,
    // or it could still be using DMA when a bridge closes.
    firmware.before("Pci.Write", 1, [&] { EXPECT_FALSE(functions.back()->has_driver); });
    stop_pci_bus_mastering();

    for (usize i = 0; i < functions.size(); ++i) {
        EXPECT_EQ(functions[i]->has_driver, cases[i].keeps_driver) << i;
        EXPECT_EQ(functions[i]->config[fake_pci_function::COMMAND], cases[i].later_command) << i;
    }
    EXPECT_THAT(firmware.calls_to("Pci.Write"), SizeIs(2));
    EXPECT_EQ(firmware.printed(), "");
}

}  // namespace
}  // namespace quern
