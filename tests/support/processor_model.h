// What a scripted processor answers to CPUID, RDMSR and WRMSR.
#pragma once

#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "lib/machine.h"
#include "lib/x86.h"

namespace quern {

struct processor_model {
    // A leaf or a register that is not listed reads as zeros.
    std::map<u32, cpuid_registers> leaves;
    std::map<u32, u64> msrs;
    std::vector<std::pair<u32, u64>> msr_writes;
    // Lets a write change what CPUID says.
    std::function<void(processor_model&)> after_msr_write;
    // The bits that 16-bit code cannot set: a 486 may lack ID, and a 386 lacks AC too.
    u32 missing_eflags = 0;

    // Twelve letters as CPUID returns them.
    static cpuid_registers text_leaf(std::string_view text, u32 eax = 0) {
        return {.eax = eax, .ebx = load<u32>(&text[0]), .ecx = load<u32>(&text[8]), .edx = load<u32>(&text[4])};
    }

    // The least that can run a 64-bit kernel.
    static processor_model x86_64(std::string_view vendor = "GenuineIntel", u32 version = 0x000006f0) {
        return {.leaves = {
                    {CPUID_VENDOR, text_leaf(vendor, CPUID_FEATURES)},
                    {CPUID_FEATURES, {.eax = version, .edx = REQUIRED_BASE_FEATURES | REQUIRED_SSE_FEATURES}},
                    {CPUID_EXTENDED, {.eax = CPUID_EXTENDED_FEATURES}},
                    {CPUID_EXTENDED_FEATURES, {.edx = FEATURE_LONG_MODE}},
                }};
    }

    void write_msr(u32 number, u64 value) {
        msrs[number] = value;
        msr_writes.emplace_back(number, value);
        if (after_msr_write) after_msr_write(*this);
    }
};

}  // namespace quern
