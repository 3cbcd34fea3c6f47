// The setup's check of the processor.
#include <set>

#include "tests/setup/scripted_pc.h"

namespace quern {
namespace {

const std::string REFUSAL = "Unable to boot - please use a kernel appropriate for your CPU.\n";

std::string too_old(const std::string& name) {
    return "This kernel requires an x86-64 CPU, but only detected an " + name + " CPU.\n" + REFUSAL;
}

std::string lacking(const std::string& features) {
    return "This kernel requires the following features not present on the CPU:\n" + features + "\n" + REFUSAL;
}

processor_model without(u32 features, std::string_view vendor = "GenuineIntel", u32 version = 0x6f0) {
    processor_model model = processor_model::x86_64(vendor, version);
    model.leaves[CPUID_FEATURES].edx &= ~features;
    return model;
}

// Clears the whole extended leaf, so long mode is gone together with the other features reported
// there.
processor_model without_long_mode(processor_model model) {
    model.leaves[CPUID_EXTENDED_FEATURES] = {};
    return model;
}

// A 386 can change neither AC nor ID in EFLAGS, and a 486 only AC. Without ID there is no CPUID to
// ask.
processor_model without_flags(u32 flags) { return {.missing_eflags = flags}; }

TEST(setup_cpu_check, an_unfit_processor_is_told_why) {
    processor_model no_feature_leaf = processor_model::x86_64();
    // With 0 as the highest leaf the feature leaf is not to be read. The fpu is then not among the
    // missing features, whereas a feature leaf that denies everything puts it on the list.
    no_feature_leaf.leaves[CPUID_VENDOR].eax = 0;
    // The family in the version names the processor: 0x520 is family 5 and gives i586, 0xf20 is
    // family 15 and still gives i686. Lacking long mode is reported in place of the list of
    // features, as the i586 without PAE shows.
    const std::pair<processor_model, std::string> cases[] = {
        {without_flags(EFLAGS_AC | EFLAGS_ID), too_old("i386")},
        {without_flags(EFLAGS_ID), too_old("i486")},
        {without_long_mode(without(FEATURE_PAE, "GenuineIntel", 0x520)), too_old("i586")},
        {without_long_mode(without(0, "GenuineIntel", 0xf20)), too_old("i686")},
        {without(FEATURE_SSE2), lacking("sse2 ")},
        {without(~0U), lacking("fpu msr pae cx8 cmov fxsr sse sse2 ")},
        {no_feature_leaf, lacking("msr pae cx8 cmov fxsr sse sse2 ")},
    };
    for (const auto& [model, message] : cases) {
        SCOPED_TRACE(message);
        scripted_pc pc;
        pc.cpu.model = model;
        ASSERT_TRUE(pc.halts());
        EXPECT_EQ(pc.console(), message);
        // The teletype calls are all the events there are: the refusal comes before any other BIOS
        // service or port is used.
        EXPECT_EQ(pc.events_like("int 10 eax=e"), pc.events);
    }
}

TEST(setup_cpu_check, a_feature_without_a_name_is_given_by_its_numbers) {
    scripted_pc pc;
    const u16 required = setup_symbol("_ZN5quern12_GLOBAL__N_1L21required_cpu_featuresE");
    // The table holds one 32-bit word for each group of features. 3 << 20 sets bits 20 and 21 of
    // word 3: the first has the name nopl, the second is printed as 3:21. The file is patched, so
    // this has to happen before the boot.
    put(pc.file, required + 3 * sizeof(u32), bytes_of(u32{3} << 20));
    put(pc.file, required + 21 * sizeof(u32), bytes_of(u32{1} << 31));
    ASSERT_TRUE(pc.halts());
    EXPECT_EQ(pc.console(), lacking("nopl 3:21 21:31 "));
}

TEST(setup_cpu_check, three_vendors_get_their_hidden_features_revealed) {
    constexpr u32 amd = 0xc0010015, centaur = 0x1107, transmeta = 0x80860004;
    // The value has bits set in both halves, so a write that loses the upper half shows. AMD's
    // write clears bit 15, which turns 0x18001 into 0x10001; Centaur's sets bits 1 and 7.
    constexpr u64 before = 0x1234567800018001;
    // The setup touches a register only if the vendor matches exactly and nothing but the features
    // it can reveal is missing. Centaur's row reveals nothing and still boots, so CX8 is taken as
    // present after the write. Transmeta's features show only between its two writes and must be
    // read there, before the second restores the old value.
    const struct {
        const char* name;
        processor_model model;
        u32 revealed;  // by the first write, until the next
        std::vector<std::pair<u32, u64>> writes;
        std::string message;
    } cases[] = {
        {"AMD", without(REQUIRED_SSE_FEATURES, "AuthenticAMD"), REQUIRED_SSE_FEATURES, {{amd, 0x1234567800010001}}},
        {"AMD, in vain", without(FEATURE_SSE, "AuthenticAMD"), 0, {{amd, 0x1234567800010001}}, lacking("sse ")},
        {"AMD, more than SSE", without(FEATURE_SSE | FEATURE_PAE, "AuthenticAMD"), 0, {}, lacking("pae sse ")},
        {"AMD, no long mode", without_long_mode(without(FEATURE_SSE, "AuthenticAMD")), 0, {}, too_old("i686")},
        {"nearly AMD", without(FEATURE_SSE, "AuthenticAMd"), 0, {}, lacking("sse ")},
        {"Centaur", without(FEATURE_CX8, "CentaurHauls", 0x660), 0, {{centaur, before | 0x82}}},
        {"Centaur, too early", without(FEATURE_CX8, "CentaurHauls", 0x650), 0, {}, lacking("cx8 ")},
        {"Centaur, more than CX8", without(FEATURE_CX8 | FEATURE_MSR, "CentaurHauls"), 0, {}, lacking("msr cx8 ")},
        {"Transmeta",
         without(FEATURE_CMOV, "GenuineTMx86"),
         FEATURE_CMOV,
         {{transmeta, 0x12345678ffffffff}, {transmeta, before}}},
        {"Transmeta, lacking nothing", without(0, "GenuineTMx86")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        scripted_pc pc;
        pc.cpu.model = row.model;
        // Must follow the copy of the row's model, which would replace these values.
        pc.cpu.model.msrs = {{amd, before}, {centaur, before}, {transmeta, before}};
        pc.cpu.model.after_msr_write = [&](processor_model& model) {
            model.leaves[CPUID_FEATURES].edx ^= row.revealed;
        };
        ASSERT_TRUE(row.message.empty() ? pc.boots() : pc.halts());
        EXPECT_EQ(pc.console(), row.message);
        EXPECT_EQ(pc.cpu.model.msr_writes, row.writes);
    }
}

// Judges one instruction by its opcode after skipping the prefixes for segment, size and
// repetition.
bool is_386_instruction(const u8* code) {
    const std::string_view prefixes = "\x26\x2e\x36\x3e\x64\x65\x66\x67\xf2\xf3";
    while (prefixes.find(static_cast<char>(*code)) != prefixes.npos) ++code;
    const auto next_in = [code](u8 first, u8 last) { return code[1] >= first && code[1] <= last; };

    // Of the coprocessor's instructions only those that are safe without one: FNINIT, FNSTCW and FNSTSW.
    if (code[0] >= 0xd8 && code[0] <= 0xdf) {
        // Below 0xc0 the second byte names a memory operand, and its bits 3 to 5 select the
        // instruction. In D9 7E they are 7, which is FNSTCW; D9 E8, which is FLD1, has no memory
        // operand and is refused.
        const bool stores_word = (code[0] == 0xd9 || code[0] == 0xdd) && code[1] < 0xc0 && (code[1] >> 3 & 7) == 7;
        return stores_word || (code[0] == 0xdb && code[1] == 0xe3);
    }
    // The one-byte map has been full since the 386; all that came later is behind 0F.
    if (code[0] != 0x0f) return true;
    // The gaps matter as much as the ranges: A2 is CPUID, B0 and B1 are CMPXCHG, 40 to 4F are
    // CMOV.
    return next_in(0x20, 0x23) || next_in(0x80, 0xa1) || next_in(0xa3, 0xa5) || next_in(0xa8, 0xa9) ||
           next_in(0xab, 0xad) || next_in(0xaf, 0xaf) || next_in(0xb2, 0xb7) || next_in(0xba, 0xbf);
}

TEST(setup_cpu_check, a_386_gets_as_far_as_its_refusal_on_its_own_instructions) {
    // Returns the offsets of the instructions that were too new.
    const auto run = [](const processor_model& model, const char* line) {
        scripted_pc pc;
        pc.cpu.model = model;
        pc.set_command_line(line);
        pc.header.loadflags = LOADED_HIGH;
        std::set<u64> too_new;
        pc.watch = [&](u64 address) {
            // The set keeps one offset for an instruction however often a loop runs it, so its
            // size counts places in the code.
            if (!is_386_instruction(&pc.cpu.memory[address])) too_new.insert(address - pc.BASE);
        };
        EXPECT_TRUE(pc.halts());
        EXPECT_THAT(pc.uarts[0x3f8].sent, testing::HasSubstr("Unable to boot"));
        return too_new;
    };
    // The three lines lead through different ways of choosing the port and its rate: both given,
    // both by default, and the rate left as it is.
    for (const char* line : {"debug earlyprintk=serial,0x3f8,38400", "earlyprintk=ttyS0", "console=uart,io,0x3f8"}) {
        EXPECT_THAT(run(without_flags(EFLAGS_AC | EFLAGS_ID), line), testing::IsEmpty()) << line;
    }
    // The watch is awake: it catches a later processor at its CPUID.
    EXPECT_EQ(run(without(FEATURE_SSE2), "earlyprintk=ttyS0").size(), 1);
}

}  // namespace
}  // namespace quern
