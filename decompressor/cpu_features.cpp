#include "decompressor/cpu_features.h"

namespace quern {

cpu_features cpu_features_info;

void collect_cpu_features() { collect_features(cpu_features_info); }

bool cpu_feature_is_set(u32 number) {
    collect_cpu_features();
    return cpu_features_info.feature_words[number / FEATURE_WORD_BITS] >> (number % FEATURE_WORD_BITS) & 1;
}

}  // namespace quern
