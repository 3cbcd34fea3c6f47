/*
 * Two pieces of code that question the processor are tested: the collector of feature words, run
 * natively against a fake machine's CPUID leaves, and the entry check, run as 32-bit machine code
 * from the built image in an emulator. The collector fills cpu_features_info on the first query
 * and later queries reuse it. The check returns 0 or 1 in EAX and may write an MSR first to bring
 * back a hidden feature.
 */
#include "decompressor/cpu_features.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/fake_machine.h"
#include "tests/support/test_images.h"

namespace quern {
namespace {

TEST(cpu_features, are_collected_once_from_every_leaf) {
    fake_machine machine;
    // EM and TS would make x87 instructions trap, so both have to be cleared before the unit is
    // probed; PE must survive.
    machine.cr0 = CR0_PE | CR0_EM | CR0_TS;
    machine.cpu.leaves = {
        {0, processor_model::text_leaf("AuthenticAMD", 7)},
        {1, {.eax = 0x000a0650, .ecx = 0x44, .edx = 0x10}},
        {7, {.ecx = 0x1616}},
        {0x80000000, {.eax = 0x8000001f}},
        {0x80000001, {.ecx = 0x66, .edx = 0x11}},
        {0x8000001f, {.ebx = 0x80000000}},
    };
    // A feature number is 32 * word + bit: 0x104 = 260 is bit 4 of word 8, hence the 0x10 expected
    // there. This query also triggers the collection; with the leaves gone afterwards, a second
    // collection would lose the words compared below.
    EXPECT_TRUE(cpu_feature_is_set(0x104));
    machine.cpu.leaves.clear();
    EXPECT_FALSE(cpu_feature_is_set(0));

    const u32 words[FEATURE_WORD_COUNT] = {0x10, 0x11, 0, 0, 0x44, 0, 0x66, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x1616};
    EXPECT_TRUE(std::equal(words, std::end(words), cpu_features_info.feature_words));
    EXPECT_TRUE(cpu_features_info.vendor_string.is("AuthenticAMD"));
    EXPECT_EQ(cpu_features_info.family, 6);
    // The extended model 0xa goes in front of the base model 5. Family 5 in the next test has the
    // same two digits but ignores the extended one, giving 5.
    EXPECT_EQ(cpu_features_info.model, 0xa5);
    EXPECT_EQ(machine.cr0, CR0_PE);
}

TEST(cpu_features, an_old_processor_is_asked_only_what_it_can_answer) {
    const struct {
        const char* name;
        void (*age)(fake_machine&);
        i32 model;
        u32 first_word;
    } cases[] = {
        {"family 5", [](fake_machine& m) { m.cpu.leaves[1] = {.eax = 0x000a0550, .edx = 0x10}; }, 5, 0x10},
        {"no leaf 1", [](fake_machine& m) { m.cpu.leaves[0].eax = 0; }, 0, FEATURE_FPU},
        {"no CPUID", [](fake_machine& m) { m.toggling_flags = 0; }, 0, FEATURE_FPU},
        {"no x87 either",
         [](fake_machine& m) {
             // With no CPUID to ask, FEATURE_FPU rests on the x87 probe alone, and all ones stand
             // for a unit that does not answer.
             m.toggling_flags = 0, m.x87 = {0xffff, 0xffff};
         },
         0, 0},
    };
    for (const auto& [name, age, model, first_word] : cases) {
        SCOPED_TRACE(name);
        fake_machine machine;
        age(machine);
        collect_cpu_features();
        EXPECT_EQ(cpu_features_info.model, model);
        EXPECT_EQ(cpu_features_info.feature_words[0], first_word);
    }
}

// The 32-bit entry's own check, as the image holds it.
TEST(check_cpu_features, passes_only_a_fit_processor_and_mends_what_firmware_has_hidden) {
    using model = processor_model;
    const auto without = [](model cpu, u32 leaf, u32 features) {
        cpu.leaves[leaf].edx &= ~features;
        return cpu;
    };
    // A range's first leaf reports the highest leaf in eax, so pointing it at itself leaves no
    // further leaf to ask for.
    const auto ending_at = [](model cpu, u32 leaf) {
        cpu.leaves[leaf].eax = leaf;
        return cpu;
    };
    const model intel = model::x86_64(), amd_without_sse = without(model::x86_64("AuthenticAMD"), 1, FEATURE_SSE2);
    model amd_hiding_sse = amd_without_sse;
    // The feature appears once an MSR has been written, so the check must read CPUID again after
    // its write to find this processor fit.
    amd_hiding_sse.after_msr_write = [](model& cpu) { cpu.leaves[1].edx |= FEATURE_SSE2; };

    using writes = std::vector<std::pair<u32, u64>>;
    // One bit is cleared and the other 63 are written back as they were read. If the bit is clear
    // already, as in "Intel hiding nothing", no write may happen.
    const writes xd_revealed = {{0x1a0, ~(u64{1} << 34)}}, sse_revealed = {{0xc0010015, ~(u64{1} << 15)}};
    const struct {
        const char* name;
        model cpu;
        u64 unfit;
        writes written;
        u64 misc_enable = ~u64{0};
    } cases[] = {
        {"Intel 6/0c", model::x86_64("GenuineIntel", 0x006c0), 0, {}},
        {"Intel 6/0d", model::x86_64("GenuineIntel", 0x006d0), 0, xd_revealed},
        {"Intel 6/10", model::x86_64("GenuineIntel", 0x10600), 0, xd_revealed},
        {"Intel 15/0", model::x86_64("GenuineIntel", 0x00f00), 0, xd_revealed},
        {"Intel hiding nothing", intel, 0, {}, ~(u64{1} << 34)},
        {"Intel without SSE", without(intel, 1, FEATURE_SSE), 1, xd_revealed},
        {"AMD hiding SSE2", amd_hiding_sse, 0, sse_revealed},
        {"AMD without SSE2", amd_without_sse, 1, sse_revealed},
        {"no CMOV", without(model::x86_64("SomeOtherCPU"), 1, FEATURE_CMOV), 1, {}},
        {"no long mode", without(model::x86_64("SomeOtherCPU"), 0x80000001, FEATURE_LONG_MODE), 1, {}},
        {"no extended leaves", ending_at(model::x86_64("SomeOtherCPU"), 0x80000000), 1, {}},
        {"no leaf 1", ending_at(intel, 0), 1, {}},
    };
    const test_image image = make_test_image();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        emulated_cpu cpu(UC_MODE_32, MiB);
        put(cpu.memory, 0, image.protected_mode_part());
        cpu.model = row.cpu;
        cpu.model.msrs = {{0x1a0, row.misc_enable}, {0xc0010015, ~u64{0}}};
        // The check probes by flipping flags, so its caller's carry, direction and alignment flags
        // start set and must come back unchanged.
        constexpr u64 FLAGS = 0x2 | EFLAGS_CF | EFLAGS_DF | EFLAGS_AC;
        cpu.set(UC_X86_REG_EFLAGS, FLAGS);
        cpu.call(image.symbol("check_cpu_features"));
        EXPECT_EQ(cpu.get(UC_X86_REG_EAX), row.unfit);
        EXPECT_EQ(cpu.model.msr_writes, row.written);
        EXPECT_EQ(cpu.get(UC_X86_REG_EFLAGS), FLAGS);
    }
}

}  // namespace
}  // namespace quern
