// The A20 gate.
//
// A gate that never opens is probed a thousand million times. So the first test shows that a20_probe makes the tries
// that it is given, and the others note that number at its entry and cut it down to two, as a debugger could.
#include "tests/setup/scripted_pc.h"

namespace quern {
namespace {

using testing::ElementsAreArray;

constexpr u32 PROBE_WORD = 0x200;
// Leaves out reads and the writes to port 80, which the tests count separately.
constexpr char GATE_EVENTS[] = "probe|int 15 eax=2401|out (6|92)";

const std::string QUICK = "probe 0x20";
const std::string PATIENT = "probe 0x200000";
// A method that works ends the pass early, so what a successful boot should show is a prefix of
// this list.
const event_list ONE_PASS = {QUICK,       "int 15 eax=2401", QUICK,   QUICK,       "out 64 d1",
                             "out 60 df", "out 64 ff",       PATIENT, "out 92 42", PATIENT};

// The symbol is an offset within the setup, hence the added base. It is looked up by its mangled
// name, which changes with the function's name, namespace or parameter type.
u32 probe_address() { return scripted_pc::BASE + setup_symbol("_ZN5quern9a20_probeEj"); }

// From here on each probe is noted with its own number of tries, and makes this many.
void close_gate(scripted_pc& pc, u32 tries = 2) {
    pc.bios.a20_open = false;
    pc.watch = [&pc, tries, probe = probe_address()](u64 address) {
        if (address != probe) return;
        // EAX holds the number of tries at the entry. It has to be noted before the next line
        // overwrites it, or each probe would look alike.
        pc.events.push_back("probe " + hex(pc.cpu.get(UC_X86_REG_EAX)));
        pc.cpu.set(UC_X86_REG_EAX, tries);
    };
}

TEST(setup_a20, a_probe_makes_all_of_its_tries_and_leaves_no_trace) {
    // 65537 does not fit into 16 bits: a counter cut to that size would stop after a single try.
    constexpr u32 tries = 0x10001;
    scripted_pc pc;
    close_gate(pc, tries);
    pc.bios.can_open_a20 = true;
    const u32 before = pc.cpu.read<u32>(PROBE_WORD);
    ASSERT_TRUE(pc.boots());

    const auto probe = std::ranges::find(pc.events, QUICK);
    const auto next_method = std::ranges::find(pc.events, "int 15 eax=2401");
    // Each try writes once to port 80, so the writes between the first probe and the BIOS call
    // count its tries.
    EXPECT_EQ(std::count(probe, next_method, "out 80 0"), tries);
    EXPECT_EQ(pc.cpu.read<u32>(PROBE_WORD), before);
}

TEST(setup_a20, the_methods_are_tried_in_turn_until_one_works) {
    enum method { none_needed, bios, keyboard_controller, fast_gate };
    // The number is how many events of ONE_PASS are seen. The BIOS method takes 3: a probe, the
    // call and the probe that finds the gate open.
    const std::pair<method, int> cases[] = {{none_needed, 1}, {bios, 3}, {keyboard_controller, 8}, {fast_gate, 10}};
    for (const auto& [working, steps] : cases) {
        SCOPED_TRACE(working);
        scripted_pc pc;
        close_gate(pc);
        pc.bios.a20_open = working == none_needed;
        pc.bios.can_open_a20 = working == bios;
        pc.kbc_opens_a20 = working == keyboard_controller;
        pc.port_92_opens_a20 = working == fast_gate;
        pc.kbc_waiting_bytes = 3;
        ASSERT_TRUE(pc.boots());
        EXPECT_THAT(pc.events_like(GATE_EVENTS), ElementsAreArray(ONE_PASS.begin(), ONE_PASS.begin() + steps));
        // The waiting bytes are read only once the keyboard controller's turn comes. The
        // comparison relies on the order of the enumerators.
        EXPECT_EQ(pc.events_like("in 60").size(), working >= keyboard_controller ? 3 : 0);
        EXPECT_FALSE(pc.cpu.get(UC_X86_REG_EFLAGS) & EFLAGS_IF) << "the BIOS turned them on";
    }
}

TEST(setup_a20, a_keyboard_controller_that_does_not_answer_is_passed_over) {
    // Status bit 0 announces a byte to read. With 0xff it is always set, so each status read but
    // the 32nd is followed by a data read. With 0x02 the controller only looks busy, and its
    // status is polled 100000 times before the setup gives up.
    const struct {
        u8 status;
        usize status_reads, data_reads;
    } cases[] = {{0xff, 32, 31}, {0x02, 100000, 0}};
    for (const auto& [status, status_reads, data_reads] : cases) {
        SCOPED_TRACE(int{status});
        scripted_pc pc;
        close_gate(pc);
        pc.kbc_status = status;
        pc.port_92_opens_a20 = true;
        ASSERT_TRUE(pc.boots());
        // The probe before the controller's commands is still made, but no command goes to ports
        // 64 and 60.
        EXPECT_EQ(pc.events_like(GATE_EVENTS),
                  (event_list{QUICK, "int 15 eax=2401", QUICK, QUICK, "out 92 42", PATIENT}));
        EXPECT_EQ(std::ranges::count(pc.events, "in 64"), status_reads);
        EXPECT_EQ(std::ranges::count(pc.events, "in 60"), data_reads);
    }
}

TEST(setup_a20, a_gate_that_never_opens_ends_the_boot) {
    scripted_pc pc;
    close_gate(pc);
    ASSERT_TRUE(pc.halts());
    EXPECT_EQ(pc.console(), "A20 gate not responding, unable to boot...\n");

    event_list expected;
    for (int pass = 0; pass < 255; ++pass) expected.insert(expected.end(), ONE_PASS.begin(), ONE_PASS.end());
    EXPECT_EQ(pc.events_like(GATE_EVENTS), expected);
}

}  // namespace
}  // namespace quern
