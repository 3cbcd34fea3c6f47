#include "setup/cpu_check.h"

#include "lib/x86.h"
#include "setup/library.h"

namespace quern {

cpu_features rm_cpu_features_info;

namespace {

constexpr i32 LEVEL_386 = 3;
constexpr i32 LEVEL_486 = 4;

constexpr u32 MSR_CENTAUR_FEATURE_CONTROL = 0x1107;
constexpr u64 CENTAUR_ENABLE_CX8 = 0x82;
constexpr i32 FIRST_CENTAUR_MODEL_WITH_CX8 = 6;

// Its low half is a mask over the features that CPUID shows.
constexpr u32 MSR_TRANSMETA_CPUID_MASK = 0x80860004;
constexpr u64 TRANSMETA_SHOW_ALL = 0xffffffff;

constexpr u32 required_cpu_features[FEATURE_WORD_COUNT] = {REQUIRED_BASE_FEATURES | REQUIRED_SSE_FEATURES,
                                                           FEATURE_LONG_MODE};
u32 missing_cpu_features[FEATURE_WORD_COUNT];

void rm_collect_cpu_features() { collect_features(rm_cpu_features_info); }

// The result has a bit for each word that lacks something.
u32 cpu_missing_features() {
    u32 words = 0;
    for (usize i = 0; i < FEATURE_WORD_COUNT; ++i) {
        missing_cpu_features[i] = required_cpu_features[i] & ~rm_cpu_features_info.feature_words[i];
        if (missing_cpu_features[i] != 0) words |= 1U << i;
    }
    return words;
}

// Some processors have features that they, or their BIOS, keep out of sight.
void reveal_hidden_features(cpu_features& cpu) {
    const auto lacks_only = [](u32 features) { return (missing_cpu_features[FEATURES_EDX] & ~features) == 0; };
    u32& features = cpu.feature_words[FEATURES_EDX];

    if (cpu.vendor_string.is("AuthenticAMD") && lacks_only(REQUIRED_SSE_FEATURES)) {
        write_msr(MSR_AMD_HWCR, read_msr(MSR_AMD_HWCR) & ~u64{AMD_HWCR_SSE_DISABLE});
        features = cpuid(CPUID_FEATURES).edx;
    } else if (cpu.vendor_string.is("CentaurHauls") && lacks_only(FEATURE_CX8) &&
               cpu.model >= FIRST_CENTAUR_MODEL_WITH_CX8) {
        write_msr(MSR_CENTAUR_FEATURE_CONTROL, read_msr(MSR_CENTAUR_FEATURE_CONTROL) | CENTAUR_ENABLE_CX8);
        features |= FEATURE_CX8;
    } else if (cpu.vendor_string.is("GenuineTMx86")) {
        const u64 mask = read_msr(MSR_TRANSMETA_CPUID_MASK);
        write_msr(MSR_TRANSMETA_CPUID_MASK, mask | TRANSMETA_SHOW_ALL);
        features = cpuid(CPUID_FEATURES).edx;
        write_msr(MSR_TRANSMETA_CPUID_MASK, mask);
    }
}

}  // namespace

int assess_cpu_features(i32* level, i32* required_level, const u32** missing) {
    cpu_features& cpu = rm_cpu_features_info;
    for (u32& word : cpu.feature_words) word = 0;
    cpu.level = rm_eflags_bit_toggles(EFLAGS_AC) ? LEVEL_486 : LEVEL_386;
    rm_collect_cpu_features();

    u32 lacking_words = cpu_missing_features();
    if (cpu.feature_words[EXTENDED_FEATURES_EDX] & FEATURE_LONG_MODE) cpu.level = LEVEL_X86_64;
    if (lacking_words == 1U << FEATURES_EDX) {
        reveal_hidden_features(cpu);
        lacking_words = cpu_missing_features();
    }

    if (level) *level = cpu.level;
    if (required_level) *required_level = LEVEL_X86_64;
    if (missing) *missing = lacking_words != 0 ? missing_cpu_features : nullptr;
    return cpu.level < LEVEL_X86_64 || lacking_words != 0 ? -1 : 0;
}

int cpu_extra_check() { return 0; }

}  // namespace quern
