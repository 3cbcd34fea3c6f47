// The protocols that a fake_firmware can be given, each with the state that a test may set or look at.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "firmware-stub/uefi/dxe_services.h"
#include "firmware-stub/uefi/files.h"
#include "firmware-stub/uefi/graphics.h"
#include "firmware-stub/uefi/memory.h"
#include "firmware-stub/uefi/pci.h"
#include "firmware-stub/uefi/rng.h"
#include "firmware-stub/uefi/tcg.h"
#include "tools/bytes.h"

namespace quern {

struct fake_file {
    bytes content;
    std::optional<u64> claimed_size;
    u64 attribute = 0x20;  // to be archived
};

struct fake_volume : EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    std::map<std::u16string, fake_file> files;
};

struct fake_file_handle : EFI_FILE_PROTOCOL {
    const fake_volume* volume;
    const fake_file* file;
    usize position;
};

struct fake_initrd_source : EFI_LOAD_FILE2_PROTOCOL {
    bytes content;
};

struct fake_display : EFI_GRAPHICS_OUTPUT_PROTOCOL {
    efi_handle handle;
    std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE state;
};

struct fake_pci_function : EFI_PCI_IO_PROTOCOL {
    enum { VENDOR, DEVICE, COMMAND, CLASS_CODE = 5 };

    u8 bus;
    u16 config[8];
    bytes rom;
    bool has_driver = true;
};

// The raw algorithm gives 'r' bytes, the default one 'd' bytes.
struct fake_rng : EFI_RNG_PROTOCOL {
    bool has_raw_algorithm = true;
};

// Either of the two protocols; its register for a PCR is the PCR's number plus 100.
struct fake_measurer : EFI_CC_MEASUREMENT_PROTOCOL {
    struct event_log {
        bytes content;
        std::optional<usize> last_entry;
    };
    struct measurement {
        bytes record, data;
    };
    std::map<EFI_TCG2_EVENT_LOG_FORMAT, event_log> logs;
    std::vector<measurement> measurements;
};

struct fake_memory_attributes : EFI_MEMORY_ATTRIBUTE_PROTOCOL {
    u64 attributes;  // of whatever range is asked about
};

}  // namespace quern
