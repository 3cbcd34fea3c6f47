// What the stub's tests share.
#pragma once

#include <gmock/gmock.h>

#include "tests/support/fake_firmware.h"
#include "tests/support/kernel_builder.h"
#include "tests/support/test_images.h"

namespace quern {

using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

// As the console shows them.
inline std::string error(const std::string& text) { return "EFI stub: ERROR: " + text + "\n"; }
inline std::string warning(const std::string& text) { return "EFI stub: WARNING: " + text + "\n"; }
inline std::string information(const std::string& text) { return "EFI stub: " + text + "\n"; }

inline bytes bytes_at(u64 address, u64 size) { return {at_address(address), at_address(address + size)}; }

inline bytes joined(std::initializer_list<byte_view> parts) {
    bytes whole;
    for (const byte_view part : parts) append(whole, part);
    return whole;
}

// Adds reserved ranges that are too far apart to merge, until the map has that many.
inline void fragment_memory_map(fake_firmware& firmware, usize descriptor_count) {
    auto& map = firmware.memory_map;
    while (map.size() < descriptor_count) {
        map.push_back(firmware.range(EfiReservedMemoryType, map.size() * MiB, PAGE_SIZE));
    }
}

inline void give_5level_paging(fake_machine& machine) {
    machine.cpu.leaves[CPUID_VENDOR].eax = 7;
    machine.cpu.leaves[7].ecx = 1 << 16;
}

}  // namespace quern
