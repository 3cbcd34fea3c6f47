// Whether the processor can run a 64-bit kernel. The check itself runs on anything from a 386 on.
#pragma once

#include "lib/cpu_features.h"

namespace quern {

// A level is 3 or 4 without CPUID, else the family, or this with long mode.
constexpr i32 LEVEL_X86_64 = 64;

extern cpu_features rm_cpu_features_info;

// Returns 0 when the processor is fit, else -1. `missing` receives FEATURE_WORD_COUNT words, or null when no feature is
// missing. Any of the pointers may be null.
int assess_cpu_features(i32* level, i32* required_level, const u32** missing);

// The place for a veto that levels and features cannot express. There is none: it returns 0.
int cpu_extra_check();

}  // namespace quern
