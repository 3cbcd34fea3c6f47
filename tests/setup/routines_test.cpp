// Single routines of the setup, called as its own code calls them.
#include "tests/setup/scripted_pc.h"
#include "tools/elf_file.h"
#include "tools/files.h"

namespace quern {
namespace {

// Free places in the setup segment.
constexpr u32 FORMAT = 0x8000;
constexpr u32 TEXT = 0x9000;
constexpr u32 RESULT = 0xa000;

// Gives the stack's image of a negative number, as minus(1) is 0xffffffff. A plain -1 would be a
// narrowing error in a braced list of u32.
constexpr u32 minus(u32 value) { return -value; }

// The NUL must be written too, since the memory behind the text is dirty and not zero.
void put_text(scripted_pc& pc, u32 offset, const std::string& text) {
    put(pc.cpu.memory, pc.BASE + offset, bytes_of_text(text + '\0'));
}

// Several results differ on purpose of the test from those of the C library: %.0d prints a 0, %#o
// turns 0 into 00, %08.5d still fills with zeros, and a negative precision for %.*s prints
// nothing. A negative width from the arguments aligns to the left. With %8.5d, -42 first gets five
// digits, 00042, then its sign, and then two spaces to make eight places.
TEST(setup_format, converts_as_it_promises) {
    const struct {
        const char* format;
        // These are raw stack words. TEXT among them is an offset in the setup segment, which is
        // what a pointer is to the setup.
        std::vector<u32> arguments;
        std::string expected;
    } cases[] = {
        {"%03X|%4d|%x", {0x10, 5, 0xfffe}, "010|   5|fffe"},
        {"%#x %#X %#o %#o %#d %#08x", {255, 255, 8, 0, 8, 255}, "0xff 0XFF 010 00 8 0x0000ff"},
        {"%05d|%-5d|%-05d|%8.5d|%08.5d", std::vector(5, minus(42)), "-0042|-42  |-42  |  -00042|-0000042"},
        {"%+d|% d|%+ i|%+u|%.0d", {5, 5, 5, 5, 0}, "+5| 5|+5|5|0"},
        {"%u %d %o", {minus(1), 0x80000000, minus(1)}, "4294967295 -2147483648 37777777777"},
        {"%hd %hu %ld %Lx", std::vector(4, 0x1ffffU), "-1 65535 131071 1ffff"},
        {"%p|%6p|%*p|%hp", {0x12ab, 0x12ab, 0, 0x12ab, 0x112ab}, "000012AB|  12AB|12AB|000112AB"},
        {"%-7s|%7s|%.2s|%.s|%07s", std::vector(5, TEXT), "80x25  |  80x25|80||  80x25"},
        {"%*d|%*d|%.*s|", {3, 1, minus(3), 1, minus(1), TEXT}, "  1|1  ||"},
        {"%5c|%-2c|%c", {'c', 'c', 0x100 + 'c'}, "    c|c |c"},
        {"%q %5% %d %", {1}, "%q % 1 %"},
        {"%-5", {}, "%"},
    };
    scripted_pc pc;
    put_text(pc, TEXT, "80x25");
    // The loop copies each case, because the arguments are changed below.
    for (auto [format, arguments, expected] : cases) {
        SCOPED_TRACE(format);
        put_text(pc, FORMAT, format);
        arguments.insert(arguments.begin(), {RESULT, FORMAT});
        // A variadic function takes all its arguments from the stack, so the registers stay empty
        // and the buffer and the format come first on the stack. The returned length does not
        // count the closing NUL.
        EXPECT_EQ(pc.call(setup_symbol("_ZN5quern13setup_sprintfEPcPKcz"), {}, arguments), expected.size());
        EXPECT_EQ(reinterpret_cast<const char*>(&pc.cpu.memory[pc.BASE + RESULT]), expected);
    }
}

TEST(setup_format, printing_needs_no_stack_for_the_text) {
    scripted_pc pc;
    // A routine that is called alone never passes setup_main, where the top of the stack is
    // otherwise noted. The return address takes four bytes at loader_sp, so the count starts just
    // above it.
    pc.stack_top = pc.loader_sp + sizeof(u32);
    put_text(pc, FORMAT, "%2000d%n\n");
    // The number fills 2000 places, %n stores that count, and the newline makes it 2001. The
    // carriage return that the teletype gets in addition is not counted.
    EXPECT_EQ(pc.call(setup_symbol("_ZN5quern12setup_printfEPKcz"), {}, {FORMAT, 7, RESULT}), 2001);
    EXPECT_EQ(pc.bios.teletype, std::string(1999, ' ') + "7\r\n");
    EXPECT_EQ(pc.cpu.read<u32>(pc.BASE + RESULT), 2000);
    // Text of 2000 characters must go out without a buffer of that size on the stack.
    EXPECT_LT(pc.deepest_stack, SETUP_STACK_SIZE / 2);
}

TEST(bios_call, the_service_sees_the_record_and_the_caller_keeps_its_registers) {
    // The values of the general registers need more than 16 bits, so that saving only their lower
    // halves would be noticed.
    const std::pair<uc_x86_reg, u32> kept[] = {{UC_X86_REG_EBX, 0x10001}, {UC_X86_REG_ESI, 0x20002},
                                               {UC_X86_REG_EDI, 0x30003}, {UC_X86_REG_EBP, 0x40004},
                                               {UC_X86_REG_FS, 5},        {UC_X86_REG_GS, 6}};
    const bios_register_record input = {.edi = 0x11111,
                                        .esi = 0x22222,
                                        .ebp = 0x33333,
                                        .ebx = 0x44444,
                                        .edx = 0x55555,
                                        .ecx = 0x66666,
                                        .eax = 0x77777,
                                        .gs = 8,
                                        .fs = 9,
                                        .es = 10,
                                        .ds = 11,
                                        .eflags = EFLAGS_CF};
    // An output of 0 is a null pointer: the call must then store nothing, and the input record
    // must stay as it was.
    for (const u32 output : {RESULT, 0U}) {
        SCOPED_TRACE(output);
        scripted_pc pc;
        put(pc.cpu.memory, pc.BASE + RESULT, bytes_of(input));
        for (const auto& [name, value] : kept) pc.cpu.set(name, value);
        pc.cpu.set(UC_X86_REG_EFLAGS, EFLAGS_IF);
        // This replaces the handler of scripted_pc, which insists on DS and ES being the setup's
        // segment and on ESI and EBP being 0, and would reject this record.
        pc.cpu.on_interrupt = [&](u8 number) {
            EXPECT_EQ(number, 0x42);
            // The caller runs with interrupts on and carry off, while the record asks for the
            // opposite. The service must see the record's flags.
            EXPECT_EQ(pc.cpu.get(UC_X86_REG_EFLAGS) & (EFLAGS_IF | EFLAGS_CF), EFLAGS_CF);
            std::vector<u64> seen;
            for (const uc_x86_reg name : {UC_X86_REG_EDI, UC_X86_REG_ESI, UC_X86_REG_EBP, UC_X86_REG_GS, UC_X86_REG_FS,
                                          UC_X86_REG_ES, UC_X86_REG_DS}) {
                seen.push_back(pc.cpu.get(name));
                // Each register is changed by 0x100, so that the record shows whether it was
                // stored after the call, and the caller's registers show whether they were
                // restored.
                pc.cpu.set(name, seen.back() + 0x100);
            }
            EXPECT_THAT(seen, testing::ElementsAre(0x11111, 0x22222, 0x33333, 8, 9, 10, 11));
        };
        pc.call(setup_symbol("bios_call"), {0x42, RESULT, output});

        for (const auto& [name, value] : kept) EXPECT_EQ(pc.cpu.get(name), value);
        EXPECT_TRUE(pc.cpu.get(UC_X86_REG_EFLAGS) & EFLAGS_IF);
        const auto record = pc.cpu.read<bios_register_record>(pc.BASE + RESULT);
        const u32 change = output != 0 ? 0x100 : 0;
        EXPECT_THAT(
            (std::array<u32, 6>{record.edi, record.ebp, record.gs, record.fs, record.es, record.ds}),
            testing::ElementsAre(0x11111 + change, 0x33333 + change, 8 + change, 9 + change, 10 + change, 11 + change));
    }
}

TEST(setup_library, the_routines_that_no_boot_calls_work_in_16bit_code) {
    // This is a program of its own, linked from the offered routines. It takes the place of the
    // setup in `file`, from where call() loads it, and its entry point returns the line of the
    // first failed check, or 0.
    const bytes program = read_file(OFFERED_ROUTINES);
    const elf_file linked(program);
    scripted_pc pc;
    pc.file = linked.flatten(SETUP_SIZE);
    EXPECT_EQ(pc.call(static_cast<u16>(linked.header().e_entry), {}), 0) << "that is a line of offered_routines.cpp";
}

}  // namespace
}  // namespace quern
