// What the processor says of itself, collected in the same way by the 16-bit and the 64-bit code.
#pragma once

#include "lib/machine.h"

namespace quern {

// Where the feature words come from; the others stay 0.
enum feature_word : u8 {
    FEATURES_EDX = 0,
    EXTENDED_FEATURES_EDX = 1,
    FEATURES_ECX = 4,
    EXTENDED_FEATURES_ECX = 6,
    ENCRYPTION_FEATURES = 8,
    STRUCTURED_FEATURES_ECX = 16,
};
constexpr usize FEATURE_WORD_COUNT = 22;
constexpr u32 FEATURE_WORD_BITS = 32;

// Twelve letters that CPUID spreads over EBX, EDX and ECX.
struct cpuid_text {
    char letters[12];

    static cpuid_text from(const cpuid_registers& registers);
    bool is(const char (&text)[sizeof letters + 1]) const;
};

struct cpu_features {
    cpuid_text vendor_string;
    i32 level;
    i32 family;
    i32 model;
    u32 feature_words[FEATURE_WORD_COUNT];
    bool features_read;
};

// Fills the record, once: a later call changes nothing. It is safe on a processor without CPUID.
void collect_features(cpu_features& cpu);

void cpuid_query(u32 leaf, u32 subleaf, u32* eax, u32* ebx, u32* ecx, u32* edx);

}  // namespace quern
