// The ways to start an image under UEFI firmware. Each writes its files into the emulator's folder, and returns the
// arguments that boot them with a fresh variable store.
#pragma once

#include <map>

#include "tests/support/emulator.h"
#include "tests/support/test_images.h"

namespace quern {

// The firmware's files, in /usr/share/OVMF.
struct uefi_firmware {
    std::string code = "OVMF_CODE_4M.fd";
    std::string variables = "OVMF_VARS_4M.fd";
};

// By path.
using disk_files = std::map<std::string, bytes>;
// Firmware starts this file unasked; on a disk without it, its shell runs "startup.nsh".
constexpr char DEFAULT_BOOT_FILE[] = "EFI/BOOT/BOOTX64.EFI";

// From a FAT disk.
command_words disk_arguments(const emulator& machine, const disk_files& files, const uefi_firmware& firmware = {});

// The firmware gets the image from QEMU and calls its PE entry. Add "-append" and "-initrd" as needed.
command_words pe_arguments(const emulator& machine, const test_image& image);

constexpr u8 HANDOVER_LOADER_TYPE = 0xff;

// A loader of ours reads the image into init_size bytes of dirty memory and calls its handover entry.
command_words handover_arguments(const emulator& machine, const test_image& image, const std::string& command_line = "",
                                 bool with_5level_paging = false);

}  // namespace quern
