#include "lib/cpu_features.h"

#include "lib/memory.h"
#include "lib/x86.h"

namespace quern {
namespace {

// A highest leaf more than this above its range's start is noise from a processor that lacks the range.
constexpr u32 LEAF_RANGE = 0xffff;

constexpr u16 X87_CONTROL_CHECKED_BITS = 0x103f;
constexpr u16 X87_ALL_EXCEPTIONS_MASKED = 0x003f;

// EBX bit 31 of CPUID_MEMORY_ENCRYPTION is kept as bit 4 of ENCRYPTION_FEATURES.
constexpr u32 ENCRYPTION_LEAF_BIT = 1U << 31;
constexpr u32 ENCRYPTION_FEATURE = 1U << 4;

constexpr i32 FIRST_FAMILY_WITH_EXTENDED_MODEL = 6;

bool has_x87() {
    // With either bit set, an x87 instruction would fault.
    constexpr uptr trap_bits = CR0_EM | CR0_TS;
    if (const uptr cr0 = read_cr0(); cr0 & trap_bits) write_cr0(cr0 & ~trap_bits);
    const x87_words words = reset_x87();
    return words.status == 0 && (words.control & X87_CONTROL_CHECKED_BITS) == X87_ALL_EXCEPTIONS_MASKED;
}

void decode_version(cpu_features& cpu, u32 version) {
    const auto nibble = [version](u32 shift) { return static_cast<i32>(version >> shift & 0xf); };
    cpu.level = cpu.family = nibble(8);
    cpu.model = nibble(4);
    if (cpu.family >= FIRST_FAMILY_WITH_EXTENDED_MODEL) cpu.model += nibble(16) << 4;
}

void read_basic_leaves(cpu_features& cpu) {
    const cpuid_registers vendor = cpuid(CPUID_VENDOR);
    const u32 highest = vendor.eax;
    cpu.vendor_string = cpuid_text::from(vendor);
    if (highest >= CPUID_FEATURES && highest <= LEAF_RANGE) {
        const cpuid_registers features = cpuid(CPUID_FEATURES);
        cpu.feature_words[FEATURES_EDX] = features.edx;
        cpu.feature_words[FEATURES_ECX] = features.ecx;
        decode_version(cpu, features.eax);
    }
    if (highest >= CPUID_STRUCTURED_FEATURES) {
        cpu.feature_words[STRUCTURED_FEATURES_ECX] = cpuid(CPUID_STRUCTURED_FEATURES).ecx;
    }
}

void read_extended_leaves(cpu_features& cpu) {
    const u32 highest = cpuid(CPUID_EXTENDED).eax;
    if (highest >= CPUID_EXTENDED_FEATURES && highest <= CPUID_EXTENDED + LEAF_RANGE) {
        const cpuid_registers features = cpuid(CPUID_EXTENDED_FEATURES);
        cpu.feature_words[EXTENDED_FEATURES_EDX] = features.edx;
        cpu.feature_words[EXTENDED_FEATURES_ECX] = features.ecx;
    }
    if (highest >= CPUID_MEMORY_ENCRYPTION && cpuid(CPUID_MEMORY_ENCRYPTION).ebx & ENCRYPTION_LEAF_BIT) {
        cpu.feature_words[ENCRYPTION_FEATURES] |= ENCRYPTION_FEATURE;
    }
}

}  // namespace

cpuid_text cpuid_text::from(const cpuid_registers& registers) {
    const u32 words[] = {registers.ebx, registers.edx, registers.ecx};
    return load<cpuid_text>(words);
}

bool cpuid_text::is(const char (&text)[sizeof letters + 1]) const { return memcmp(letters, text, sizeof letters) == 0; }

void collect_features(cpu_features& cpu) {
    if (cpu.features_read) return;
    cpu.features_read = true;

    if (has_x87()) cpu.feature_words[FEATURES_EDX] |= FEATURE_FPU;
    if (!eflags_bit_toggles(EFLAGS_ID)) return;
    read_basic_leaves(cpu);
    read_extended_leaves(cpu);
}

void cpuid_query(u32 leaf, u32 subleaf, u32* eax, u32* ebx, u32* ecx, u32* edx) {
    const cpuid_registers result = cpuid(leaf, subleaf);
    *eax = result.eax;
    *ebx = result.ebx;
    *ecx = result.ecx;
    *edx = result.edx;
}

}  // namespace quern
