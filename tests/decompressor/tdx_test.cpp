#include "decompressor/tdx.h"

#include "decompressor/console.h"
#include "decompressor/memory_acceptance.h"
#include "tests/decompressor/efi_tables.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/fake_machine.h"
#include "tools/elf_file.h"
#include "tools/embedded.h"
#include "tools/files.h"
#include "tools/process.h"

namespace quern {
namespace {

using slots = std::array<u64, 13>;

slots slots_of(const tdx_call_args& args) { return load<slots>(&args); }

TEST(tdx, only_in_a_tdx_guest_do_ports_become_requests_to_the_host) {
    fake_machine machine;
    machine.open_console();
    detect_tdx_guest();
    EXPECT_EQ(early_port_io_table.read8, pio_read8);

    std::vector<slots> requests;
    machine.use_tdx_module([&](u64 leaf, tdx_call_args& registers) {
        requests.push_back(slots_of(registers));
        registers.r10 = registers.r14 == 0x61;  // the host refuses this port
        registers.r11 = 0x1234;
        return leaf;
    });
    detect_tdx_guest();
    EXPECT_EQ(early_port_io_table.read8(0x60), 0x34);
    EXPECT_EQ(early_port_io_table.read8(0x61), 0xff);
    early_port_io_table.write8(0x80, 0x61);
    early_port_io_table.write16(0x8001, 0xfff0);

    const std::vector<slots> expected = {
        slots_of({.rcx = 0xffcc, .r11 = 30, .r12 = 1, .r13 = 0, .r14 = 0x60}),
        slots_of({.rcx = 0xffcc, .r11 = 30, .r12 = 1, .r13 = 0, .r14 = 0x61}),
        slots_of({.rcx = 0xffcc, .r11 = 30, .r12 = 1, .r13 = 1, .r14 = 0x61, .r15 = 0x80}),
        slots_of({.rcx = 0xffcc, .r11 = 30, .r12 = 2, .r13 = 1, .r14 = 0xfff0, .r15 = 0x8001}),
    };
    EXPECT_EQ(requests, expected);
    EXPECT_TRUE(machine.port_log.empty());
}

TEST(tdx, a_failing_module_halts_even_when_the_message_fails_too) {
    fake_machine machine;
    int calls = 0;
    machine.use_tdx_module([&](u64, tdx_call_args&) { return ++calls; });
    EXPECT_TRUE(machine.halts_with("TDVMCALL failed. TDX module bug?", [] { tdx_pio_read8(0); }));

    fake_machine through_the_host;
    through_the_host.use_tdx_module([&](u64, tdx_call_args&) { return ++calls; });
    through_the_host.open_console();
    detect_tdx_guest();
    calls = 0;
    EXPECT_THROW(console_write("x"), machine_halted);
    EXPECT_EQ(calls, 2);
}

// The object code that the image links, with the routine that no road calls kept too.
bytes link_tdcall_wrappers() {
    const scratch_folder folder;
    folder.write("boot_code.o", boot_code_object.content());
    const auto [status, output] =
        run_process({"ld", "--gc-sections", "-Ttext=0x1000", "-e", "tdvmcall_raw", "-u", "tdcall_inputs_only", "-u",
                     "tdcall_with_outputs", "boot_code.o", "-o", "wrappers"},
                    folder.path());
    EXPECT_EQ(status, 0) << output;
    return read_file(folder.path() / "wrappers");
}

TEST(tdx, the_real_wrappers_carry_the_registers_to_tdcall_and_back) {
    constexpr uc_x86_reg registers[] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8,  UC_X86_REG_R9,  UC_X86_REG_R10,
                                        UC_X86_REG_R11, UC_X86_REG_R12, UC_X86_REG_R13, UC_X86_REG_R14, UC_X86_REG_R15,
                                        UC_X86_REG_RBX, UC_X86_REG_RDI, UC_X86_REG_RSI};
    constexpr uc_x86_reg preserved[] = {UC_X86_REG_RBX, UC_X86_REG_RBP, UC_X86_REG_R12,
                                        UC_X86_REG_R13, UC_X86_REG_R14, UC_X86_REG_R15};
    constexpr u64 BLOCK = 0x8000, LEAF = 6, STATUS = 0xc000010000000000, SENT = u64{1} << 40, ANSWERED = u64{2} << 40;
    const struct {
        const char* name;
        usize loaded, stored;
    } cases[] = {{"tdcall_inputs_only", 6, 0}, {"tdcall_with_outputs", 6, 6}, {"tdvmcall_raw", 13, 13}};

    const bytes file = link_tdcall_wrappers();
    const elf_file wrappers(file);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        emulated_cpu cpu(UC_MODE_64, MiB);
        put(cpu.memory, 0, wrappers.flatten(BLOCK));
        for (usize i = 0; i < count_of(registers); ++i) put(cpu.memory, BLOCK + 8 * i, bytes_of(SENT + i));
        for (const uc_x86_reg name : preserved) cpu.set(name, name);
        cpu.set(UC_X86_REG_RDI, LEAF);
        cpu.set(UC_X86_REG_RSI, BLOCK);
        cpu.on_tdcall = [&] {
            EXPECT_EQ(cpu.get(UC_X86_REG_RAX), LEAF);
            cpu.set(UC_X86_REG_RAX, STATUS);
            for (usize i = 0; i < row.loaded; ++i) {
                EXPECT_EQ(cpu.get(registers[i]), SENT + i) << "slot " << i;
                cpu.set(registers[i], ANSWERED + i);
            }
        };
        cpu.call(wrappers.symbol(row.name));

        EXPECT_EQ(cpu.get(UC_X86_REG_RAX), STATUS);
        for (const uc_x86_reg name : preserved) EXPECT_EQ(cpu.get(name), name);
        for (usize i = 0; i < count_of(registers); ++i) {
            EXPECT_EQ(cpu.read<u64>(BLOCK + 8 * i), (i < row.stored ? ANSWERED : SENT) + i) << "slot " << i;
            const bool holds_the_hosts_value = cpu.get(registers[i]) >= ANSWERED;
            EXPECT_FALSE(row.loaded == count_of(registers) && holds_the_hosts_value) << "slot " << i;
        }
    }
}

// Records RCX of each attempt: the address, with the level in its low bits.
struct accepting_module {
    explicit accepting_module(fake_machine& machine, const std::vector<u64>& refused = {}) {
        machine.use_tdx_module([this, refused](u64 leaf, tdx_call_args& registers) -> u64 {
            EXPECT_EQ(leaf, 6);
            EXPECT_EQ(slots_of(registers), slots_of({.rcx = registers.rcx}));
            attempts.push_back(registers.rcx);
            return std::find(refused.begin(), refused.end(), registers.rcx) != refused.end();
        });
    }

    std::vector<u64> attempts;
};

TEST(memory_acceptance, takes_the_largest_pages_that_the_module_allows) {
    const struct {
        const char* name;
        u64 start, end;
        std::vector<u64> refused, attempts;
        bool accepted;
    } cases[] = {
        {"empty", GiB, GiB, {}, {}, true},
        {"each size", GiB - 2 * MiB, 2 * GiB + 4 * KiB, {}, {(GiB - 2 * MiB) | 1, GiB | 2, 2 * GiB}, true},
        {"every size refused", GiB, 2 * GiB, {GiB | 2, GiB | 1, GiB}, {GiB | 2, GiB | 1, GiB}, false},
        {"falling back",
         0,
         GiB,
         {2, 2 * MiB | 1, 2 * MiB + 4 * KiB},
         {2, 1, 2 * MiB | 1, 2 * MiB, 2 * MiB + 4 * KiB},
         false},
        {"unaligned", 0x800, MiB, {}, {}, false},
        {"a remainder", 0, 0x1800, {}, {0}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fake_machine machine;
        const accepting_module module(machine, row.refused);
        EXPECT_EQ(tdx_accept_range(row.start, row.end), row.accepted);
        EXPECT_EQ(module.attempts, row.attempts);
    }
}

TEST(memory_acceptance, halts_when_it_cannot_be_done) {
    EXPECT_TRUE(
        fake_machine().halts_with("Cannot accept memory: unknown platform\n", [] { accept_memory_range(0, 0); }));
    fake_machine machine;
    const accepting_module module(machine, {0});
    EXPECT_TRUE(machine.halts_with("TDX: Failed to accept memory", [] { accept_memory_range(0, PAGE_SIZE); }));
}

struct small_table {
    unaccepted_memory_table head = {1, 2 * MiB, GiB, 1};
    u64 bitmap = 0b1'1011'0111;  // the highest of these lies beyond the table's one byte
};

TEST(memory_acceptance, marked_units_that_overlap_the_range_are_accepted_whole_and_once) {
    const struct {
        const char* name;
        u64 start, size;
        std::vector<u64> units;
    } cases[] = {
        {"below", 0, GiB, {}},
        {"from below", GiB - MiB, MiB + 1, {0}},
        {"inside", GiB + 3 * MiB, 6 * MiB, {1, 2, 4}},
        {"past the end", GiB + 12 * MiB, GiB, {7}},
        {"beyond", 2 * GiB, GiB, {}},
    };
    for (const auto& [name, start, size, units] : cases) {
        SCOPED_TRACE(name);
        fake_machine machine;
        const accepting_module module(machine);
        small_table table, expected;
        std::vector<u64> attempts;
        for (const u64 unit : units) {
            attempts.push_back((GiB + unit * 2 * MiB) | 1);
            expected.bitmap ^= u64{1} << unit;
        }
        accept_recorded_range(start, size);  // no table yet
        unaccepted_table_pointer = &table.head;
        accept_recorded_range(start, size);
        accept_recorded_range(start, size);
        EXPECT_EQ(module.attempts, attempts);
        EXPECT_EQ(table.bitmap, expected.bitmap);
    }
}

TEST(memory_acceptance, only_a_table_of_our_format_is_taken) {
    static efi_tables tables;
    fake_machine machine;
    machine.open_console();
    machine.zero_page.efi_info.efi_loader_signature = signature("EL64");
    EXPECT_FALSE(find_unaccepted_memory_table());
    EXPECT_EQ(machine.console(), "EFI system table not found.\n\nEFI config table not found.\n\n");

    for (unaccepted_memory_table table : {unaccepted_memory_table{2, 2 * MiB}, {1, 0}, {1, 2 * MiB, 17 * MiB}}) {
        tables.offer(machine.zero_page, 64, {{UNACCEPTED_MEMORY_TABLE_GUID, address_of(&table)}});
        EXPECT_TRUE(machine.halts_with("Unknown version of unaccepted memory table\n", find_unaccepted_memory_table));
    }
}

}  // namespace
}  // namespace quern
