#include "setup/cpu_report.h"

#include "setup/console.h"
#include "setup/cpu_check.h"
#include "setup/format.h"

namespace quern {
namespace {

// The family after 6 was numbered 15, and nobody calls it an i1586.
constexpr i32 LEVEL_686 = 6;
constexpr i32 LEVEL_AFTER_686 = 15;

struct feature_name {
    u8 word;
    u8 bit;
    char name[sizeof "sse2"];

    u32 number() const { return word * FEATURE_WORD_BITS + bit; }
};

// In order. The last one stands at the last bit there is, so that a walk along the list never leaves it.
constexpr feature_name cpu_feature_names[] = {
    {0, 0, "fpu"},  {0, 5, "msr"},   {0, 6, "pae"}, {0, 8, "cx8"},   {0, 15, "cmov"}, {0, 24, "fxsr"},
    {0, 25, "sse"}, {0, 26, "sse2"}, {1, 29, "lm"}, {3, 20, "nopl"}, {21, 31, ""},
};

char cpu_name_text[32];

const char* name_of_level(i32 level) {
    if (level == LEVEL_X86_64) return "x86-64";
    setup_sprintf(cpu_name_text, "i%d86", level == LEVEL_AFTER_686 ? LEVEL_686 : level);
    return cpu_name_text;
}

void list_features(const u32* words) {
    const feature_name* next = cpu_feature_names;
    for (u32 number = 0; number < FEATURE_WORD_COUNT * FEATURE_WORD_BITS; ++number) {
        if (next->number() < number) ++next;
        const u32 word = number / FEATURE_WORD_BITS;
        const u32 bit = number % FEATURE_WORD_BITS;
        if (!(words[word] >> bit & 1)) continue;

        if (next->number() == number && next->name[0] != '\0') {
            setup_printf("%s ", next->name);
        } else {
            setup_printf("%d:%d ", word, bit);
        }
    }
    setup_putc('\n');
}

}  // namespace

int report_cpu_fitness() {
    i32 level, required_level;
    const u32* missing;
    assess_cpu_features(&level, &required_level, &missing);

    if (level < required_level) {
        setup_printf("This kernel requires an %s CPU, ", name_of_level(required_level));
        setup_printf("but only detected an %s CPU.\n", name_of_level(level));
        return -1;
    }
    if (missing) {
        setup_puts("This kernel requires the following features not present on the CPU:\n");
        list_features(missing);
        return -1;
    }
    return cpu_extra_check() != 0 ? -1 : 0;
}

}  // namespace quern
