// What the stub does about PCI devices. Nothing here can end the boot.
#pragma once

#include "image/zero_page.h"

namespace quern {

// Appends a pci_rom_record to the setup_data list for each option ROM that the firmware holds in memory.
void capture_pci_option_roms(boot_params& zero_page);

// Keeps the devices behind bridges from writing to memory while the kernel is not yet there to restrain them.
void stop_pci_bus_mastering();

}  // namespace quern
