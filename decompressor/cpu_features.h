// The 64-bit code's view of the processor's features.
#pragma once

#include "lib/cpu_features.h"

namespace quern {

extern cpu_features cpu_features_info;

void collect_cpu_features();

// Features are numbered through the words of cpu_features_info.
bool cpu_feature_is_set(u32 number);

}  // namespace quern
