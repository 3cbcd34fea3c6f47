/*
 * Runs the built setup on an emulated processor and plays the loader, the BIOS and the devices
 * around it. The constructor prepares dirty memory, a default header and the hooks. A test then
 * changes the public fields, and boots(), halts() or call() load `file`, set the registers and run
 * until a HLT or the instruction limit. Meanwhile the hooks answer interrupts and port accesses
 * from the scripted state and note them in `events`, in the order in which they happen. Afterwards
 * the test reads the events, the console, the memory and the zero page.
 */
#include "tests/setup/scripted_pc.h"

#include "lib/pc.h"

namespace quern {
namespace {

// Ends a run that would loop for ever. The last instruction is then not the expected one, and the
// test fails with the place it reached.
constexpr usize INSTRUCTION_LIMIT = 20'000'000;
// One is put wherever a run should stop: at the kernel's entry, and at the return address of a
// single routine.
constexpr u8 HLT = 0xf4;

// The image is built once for the whole program. Each scripted_pc copies what it needs, so a test
// may change its own copy freely.
const test_image& image() {
    static const test_image built = make_test_image();
    return built;
}

// Cuts off the leading 0x, so that an interrupt 0x15 is noted as "int 15".
std::string digits(u32 value) { return hex(value).substr(2); }

// Moves a BIOS call's registers between the processor and a record, in whichever direction `move` goes.
void for_each_register(bios_register_record& r, auto move) {
    move(UC_X86_REG_EAX, r.eax);
    move(UC_X86_REG_EBX, r.ebx);
    move(UC_X86_REG_ECX, r.ecx);
    move(UC_X86_REG_EDX, r.edx);
    move(UC_X86_REG_EDI, r.edi);
    move(UC_X86_REG_ESI, r.esi);
    move(UC_X86_REG_EBP, r.ebp);
    move(UC_X86_REG_ESP, r.esp);
    move(UC_X86_REG_DS, r.ds);
    move(UC_X86_REG_ES, r.es);
    move(UC_X86_REG_FS, r.fs);
    move(UC_X86_REG_GS, r.gs);
    move(UC_X86_REG_EFLAGS, r.eflags);
}

// It returns the memory so that it can run inside the initializer of `bios`. The dirt must be
// there before the BIOS is constructed, or it would wipe out anything that the BIOS puts into
// memory.
bytes& dirtied(bytes& memory) {
    std::fill(memory.begin(), memory.end(), scripted_pc::DIRT);
    return memory;
}

}  // namespace

scripted_pc::scripted_pc()
    : cpu(UC_MODE_16, MiB),
      bios(dirtied(cpu.memory)),
      file(image().file.begin(), image().file.begin() + SETUP_SIZE),
      header(image().header) {
    header.loadflags |= CAN_USE_HEAP;
    // The header holds the end less one sector. With loader_sp at 0xe000 this is 0xde00.
    header.heap_end_ptr = loader_sp - SECTOR_SIZE;
    header.code32_start = CODE32_START;
    // Stands in for the kernel: a setup that gets this far stops on it, and boots() looks for just
    // that address.
    cpu.memory[CODE32_START] = HLT;

    // The hooks keep a pointer to this object, so it must stay where it was constructed.
    cpu.on_instruction = [this](u64 address) { before_instruction(address); };
    cpu.on_interrupt = [this](u8 number) { interrupt(number); };
    cpu.on_port_read = [this](u16 port) { return read_port(port); };
    cpu.on_port_write = [this](u16 port, u16 value) { write_port(port, value); };
    // Shows the wrap at 1 MiB. While A20 is closed, a read at 0x100200 gives what lies at 0x200;
    // once it is open, it gives 0.
    cpu.map_device(MiB, SEGMENT_SIZE, [this](u64 offset) { return bios.a20_open ? 0 : cpu.read<u64>(offset); });
}

void scripted_pc::set_command_line(const std::string& line, u32 address) {
    put(cpu.memory, address, bytes_of_text(line + '\0'));
    header.cmd_line_ptr = address;
}

testing::AssertionResult scripted_pc::boots() { return ends_at(CODE32_START); }
testing::AssertionResult scripted_pc::halts() { return ends_at(BASE + setup_symbol("setup_halt")); }

testing::AssertionResult scripted_pc::ends_at(u32 address) {
    // The header goes into the file only now, so changes to it count up to the moment of the boot
    // and are lost afterwards.
    put(file, SETUP_HEADER_OFFSET, bytes_of(header));
    put(cpu.memory, BASE, file);

    // The loader promises DS and no more.
    for (const uc_x86_reg name : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                                  UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ES, UC_X86_REG_FS, UC_X86_REG_GS}) {
        cpu.set(name, 0x77777777);
    }
    // The direction flag is set, so string instructions run backwards until the setup clears it.
    cpu.set(UC_X86_REG_EFLAGS, EFLAGS_DF);
    cpu.set(UC_X86_REG_SS, loader_ss);
    // The upper half of ESP is filled with rubbish, which 16-bit code must not rely on being zero.
    cpu.set(UC_X86_REG_ESP, 0x77770000 | loader_sp);
    cpu.set(UC_X86_REG_DS, SEGMENT);
    // The code begins one sector behind the data segment, at instruction pointer 0. One sector is
    // 0x20 paragraphs, so CS is 0x1254 while DS is 0x1234.
    cpu.set(UC_X86_REG_CS, SEGMENT + SECTOR_SIZE / PARAGRAPH_SIZE);
    cpu.run(BASE + SECTOR_SIZE, INSTRUCTION_LIMIT);

    if (last_instruction_ == address) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "it ended at offset " << hex(last_instruction_ - BASE) << " after\n"
                                       << console();
}

u32 scripted_pc::call(u16 routine, const std::vector<u32>& in_registers, const std::vector<u32>& on_stack) {
    constexpr u32 return_address = 0;
    put(cpu.memory, BASE, file);
    // The variables behind the file are cleared here because a routine that runs alone skips the
    // setup's start, and the memory is dirty.
    std::fill_n(&cpu.memory[BASE + file.size()], setup_symbol("setup_variables_end") - file.size(), 0);
    cpu.memory[BASE + return_address] = HLT;

    u32 next = BASE + loader_sp;
    // The return address lies at loader_sp and the arguments follow at +4, +8 and so on. `next` is
    // raised before each write, so that the first argument does not overwrite the return address.
    put(cpu.memory, next, bytes_of(return_address));
    for (const u32 argument : on_stack) put(cpu.memory, next += sizeof argument, bytes_of(argument));
    // The order in which compiled code passes arguments in registers. There is room for three;
    // further ones belong in on_stack.
    constexpr uc_x86_reg argument_registers[] = {UC_X86_REG_EAX, UC_X86_REG_EDX, UC_X86_REG_ECX};
    for (usize i = 0; i < in_registers.size(); ++i) cpu.set(argument_registers[i], in_registers[i]);
    for (const uc_x86_reg segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) {
        cpu.set(segment, SEGMENT);
    }
    cpu.set(UC_X86_REG_ESP, loader_sp);

    cpu.run(BASE + routine, INSTRUCTION_LIMIT);
    EXPECT_EQ(last_instruction_, BASE + return_address) << "the routine did not return";
    return low_half(cpu.get(UC_X86_REG_EAX));
}

void scripted_pc::before_instruction(u64 address) {
    static const u32 main_address = BASE + setup_symbol("setup_main");
    last_instruction_ = address;
    const auto sp = static_cast<u16>(cpu.get(UC_X86_REG_SP));
    // On entry SP points at the four bytes of the return address, so the depth counts from just
    // above them.
    if (address == main_address) stack_top = sp + sizeof(u32);
    // Nothing is counted before the top is known, nor in protected mode. With the top at 0xe004
    // and SP at 0xdf04 the depth is 0x100.
    if (stack_top != 0 && !(cpu.get(UC_X86_REG_CR0) & CR0_PE)) deepest_stack = max<u32>(deepest_stack, stack_top - sp);
    if (watch) watch(address);
}

void scripted_pc::interrupt(u8 number) {
    bios_register_record r = {};
    // The segment fields are narrower than the registers' values, hence the cast to the field's
    // own type.
    for_each_register(r, [this]<typename T>(uc_x86_reg name, T& field) { field = static_cast<T>(cpu.get(name)); });

    // Carry must be set on entry, so that a BIOS that ignores a call and changes nothing reports a
    // failure.
    EXPECT_EQ(r.eflags & (EFLAGS_CF | EFLAGS_IF | EFLAGS_DF), EFLAGS_CF);
    EXPECT_TRUE(r.ds == SEGMENT && r.es == SEGMENT && r.esi == 0 && r.ebp == 0);

    std::string event = "int " + digits(number);
    for (const auto& [name, value] :
         {std::pair{" eax=", r.eax}, {" ebx=", r.ebx}, {" ecx=", r.ecx}, {" edx=", r.edx}}) {
        // Registers that are 0 are left out, so setting mode 3 is just "int 10 eax=3". A value
        // left in EBX from an earlier call does show up.
        if (value != 0) event += name + digits(value);
    }
    events.push_back(event);

    bios.serve(number, r);
    // It is as careless as a BIOS has ever been.
    r.esp |= 0x66660000;
    // These flags are only added, so the carry that the service returned still reaches the setup.
    r.eflags |= EFLAGS_DF | EFLAGS_IF;
    r.esi = r.ebp = 0x66666666;
    r.ds = r.fs = r.gs = 0x6666;
    for_each_register(r, [this](uc_x86_reg name, u32 field) { cpu.set(name, field); });
}

fake_uart* scripted_pc::uart_at(u16 port) {
    // Rounds down to the first port of the device. With eight ports each, 0x3fd belongs to the
    // UART at 0x3f8.
    const auto found = uarts.find(port - port % fake_uart::PORT_COUNT);
    return found != uarts.end() ? &found->second : nullptr;
}

u8 scripted_pc::read_port(u16 port) {
    events.push_back("in " + digits(port));
    if (const fake_uart* uart = uart_at(port)) return uart->read(port % fake_uart::PORT_COUNT);
    const scripted_bios::plain_mode& mode = bios.plain_modes[bios.mode];
    // A VGA data port lies one above its index port, so the index last written to 0x3ce decides
    // what 0x3cf reads.
    const u8 index = vga_index_[port - 1];
    // The CRTC moves between 0x3b4 and 0x3d4 with bit 0 of misc_output, so it cannot be a case of
    // the switch.
    if (port == crtc_port() + 1) return index == CRTC_CURSOR_LOW ? mode.cursor_low : crtc[index];
    switch (port) {
    case 0x60: kbc_waiting_bytes = max(kbc_waiting_bytes - 1, 0); return 0;
    case 0x64:
        // Each poll brings the controller closer to being free. After a write the count is 3, so
        // two polls still see it busy and the third finds it ready.
        kbc_busy_polls_ = max(kbc_busy_polls_ - 1, 0);
        return kbc_status | (kbc_busy_polls_ > 0 ? 0x02 : 0) | (kbc_waiting_bytes > 0);
    case 0x92: return 0x41;
    case 0x3c1: return index == 0x10 ? mode.attribute_control : 0xff;
    case 0x3cc: return misc_output;
    case 0x3cf: return index == 0x06 ? mode.graphics_miscellaneous : 0xff;
    default: return 0xff;
    }
}

void scripted_pc::write_port(u16 port, u16 value) {
    events.push_back("out " + digits(port) + " " + digits(value));
    if (fake_uart* uart = uart_at(port)) uart->write(port % fake_uart::PORT_COUNT, low_byte(value));
    // A 16-bit write carries the index in its low byte and the value in its high byte: c11 puts
    // 0x0c into register 0x11. The value is only noted as an event, so `crtc` keeps what the test
    // gave it.
    if (port == crtc_port() || port == 0x3c0 || port == 0x3ce) vga_index_[port] = low_byte(value);
    if (port == 0x60 || port == 0x64) write_kbc(port, low_byte(value));
    // Bit 1 opens A20, if the test lets this port do so. Nothing here closes it again.
    if (port == 0x92 && value & 2) bios.a20_open |= port_92_opens_a20;
}

// Each byte keeps the controller busy for a while.
void scripted_pc::write_kbc(u16 port, u8 value) {
    // A byte sent to a busy controller fails the test and has no effect, so the setup has to poll
    // before each one.
    ASSERT_EQ(kbc_busy_polls_, 0) << events.back() << " is lost";
    kbc_busy_polls_ = 3;
    if (port == 0x64) kbc_command_ = value;
    // After command 0xd1 the next data byte goes to the controller's output port, whose bit 1 is
    // A20.
    if (port == 0x60 && kbc_command_ == 0xd1 && value & 2) bios.a20_open |= kbc_opens_a20;
}

event_list scripted_pc::events_like(const std::string& pattern) const {
    // The pattern is tied to the start of an event but not to its end: "int 10 eax=3" also finds
    // "int 10 eax=3 ebx=30". A trailing dollar sign makes it exact.
    const testing::Matcher<const std::string&> matcher = testing::ContainsRegex("^(" + pattern + ")");
    event_list found;
    std::ranges::copy_if(events, std::back_inserter(found),
                         [&](const std::string& event) { return matcher.Matches(event); });
    return found;
}

std::string scripted_pc::console() const {
    std::string text = bios.teletype;
    std::erase(text, '\r');
    return text;
}

boot_params scripted_pc::zero_page() const {
    // A copy of the setup's own variable as it is at this moment. Before a boot it holds only
    // dirt.
    return cpu.read<boot_params>(BASE + setup_symbol("_ZN5quern15setup_zero_pageE"));
}

}  // namespace quern
