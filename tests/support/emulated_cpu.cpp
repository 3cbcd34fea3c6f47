/*
 * Runs built x86 code on a Unicorn engine whose guest memory is a plain byte buffer. The
 * constructor opens the engine, maps the buffer and installs hooks that get the object back as
 * their user pointer. From then on each instruction fetched from memory first passes through
 * before_instruction(), which applies the results left by the previous one, tells the test's
 * callback, and picks out by opcode the instructions that the model answers. Unicorn errors in
 * setup, register access and runs become exceptions.
 */
#include "tests/support/emulated_cpu.h"

#include <utility>

#include "lib/arithmetic.h"
#include "lib/pc.h"

namespace quern {
namespace {

constexpr u8 CPUID[] = {0x0f, 0xa2};
constexpr u8 RDMSR[] = {0x0f, 0x32};
constexpr u8 WRMSR[] = {0x0f, 0x30};
constexpr u8 POPFD_IN_16BIT_CODE[] = {0x66, 0x9d};
constexpr u8 TDCALL[] = {0x66, 0x0f, 0x01, 0xcc};

// Bounds call(), so that a routine stuck in a loop ends in an exception instead of hanging the
// test.
constexpr usize INSTRUCTION_LIMIT = 1'000'000;

void check(uc_err error) {
    if (error != UC_ERR_OK) throw std::runtime_error(uc_strerror(error));
}

}  // namespace

template <typename... Arguments>
void emulated_cpu::add_hook(uc_hook_type type, auto callback, Arguments... arguments) {
    // The unary plus turns a captureless lambda into the plain function pointer that Unicorn
    // calls. The address range includes its last byte, hence the - 1.
    uc_hook hook;
    check(uc_hook_add(engine_, &hook, type, reinterpret_cast<void*>(+callback), this, 0, memory.size() - 1,
                      arguments...));
}

emulated_cpu::emulated_cpu(uc_mode mode, usize memory_size) : memory(memory_size), mode_(mode) {
    check(uc_open(UC_ARCH_X86, mode, &engine_));
    check(uc_mem_map_ptr(engine_, 0, memory.size(), UC_PROT_ALL, memory.data()));

    add_hook(UC_HOOK_CODE, [](uc_engine*, u64 address, u32, emulated_cpu* self) { self->before_instruction(address); });
    // The hooks below call their std::function members without a check, and an empty one would
    // throw.
    if (mode != UC_MODE_16) return;
    add_hook(UC_HOOK_INTR, [](uc_engine*, u32 number, emulated_cpu* self) { self->on_interrupt(low_byte(number)); });
    const auto read_port = [](uc_engine*, u32 port, int, emulated_cpu* self) -> u32 {
        return self->on_port_read(static_cast<u16>(port));
    };
    const auto write_port = [](uc_engine*, u32 port, int, u32 value, emulated_cpu* self) {
        self->on_port_write(static_cast<u16>(port), static_cast<u16>(value));
    };
    add_hook(UC_HOOK_INSN, read_port, UC_X86_INS_IN);
    add_hook(UC_HOOK_INSN, write_port, UC_X86_INS_OUT);
}

emulated_cpu::~emulated_cpu() {
    // Closing alone would leak Unicorn's notes on pages where code has written near itself.
    uc_ctl_remove_cache(engine_, u64{0}, u64{memory.size()});
    uc_close(engine_);
}

u64 emulated_cpu::get(uc_x86_reg name) const {
    // Unicorn writes no more bytes than the register has, so the upper ones must start as zero.
    u64 value = 0;
    check(uc_reg_read(engine_, name, &value));
    return value;
}

void emulated_cpu::set(uc_x86_reg name, u64 value) { check(uc_reg_write(engine_, name, &value)); }

uc_x86_mmr emulated_cpu::get_table(uc_x86_reg name) const {
    uc_x86_mmr value = {};
    check(uc_reg_read(engine_, name, &value));
    return value;
}

void emulated_cpu::call(u64 routine) {
    const bool wide = mode_ == UC_MODE_64;
    // With 0x10000 bytes of memory, the return address is 0xfff8 and the stack pointer starts at
    // 0xfff0, where that address is stored. A 32-bit RET pops its low four bytes, which come
    // first.
    const u64 return_address = memory.size() - sizeof(u64);
    const u64 stack = return_address - sizeof return_address;
    put(memory, stack, bytes_of(return_address));
    set(wide ? UC_X86_REG_RSP : UC_X86_REG_ESP, stack);
    check(uc_emu_start(engine_, routine, return_address, 0, INSTRUCTION_LIMIT));
    // Unicorn also reports success when the limit or a HLT ends the run, so only the instruction
    // pointer tells whether the routine returned.
    if (get(wide ? UC_X86_REG_RIP : UC_X86_REG_EIP) != return_address) {
        throw std::runtime_error("the routine did not return");
    }
}

void emulated_cpu::run(u64 start, usize instruction_limit) {
    check(uc_emu_start(engine_, start, memory.size(), 0, instruction_limit));
}

void emulated_cpu::stop() { uc_emu_stop(engine_); }

void emulated_cpu::map_device(u64 address, usize size, std::function<u64(u64 offset)> read) {
    // There is one such member, so mapping a second device replaces the function for the first
    // range too.
    device_ = std::move(read);
    const auto callback = [](uc_engine*, u64 offset, unsigned, void* self) {
        return static_cast<emulated_cpu*>(self)->device_(offset);
    };
    check(uc_mmio_map(engine_, address, size, callback, this, nullptr, nullptr));
}

// Unicorn cannot be made to step over an instruction in 16-bit mode. So it runs its own CPUID and RDMSR, and their
// results are replaced before the next instruction.
void emulated_cpu::before_instruction(u64 address) {
    // The exchange empties the list, so each result is set once, and before on_instruction can
    // look at the registers.
    for (const auto& [name, value] : std::exchange(results_, {})) set(name, value);
    if (on_instruction) on_instruction(address);

    const auto is = [&](byte_view opcode) { return std::equal(opcode.begin(), opcode.end(), &memory[address]); };
    const auto get32 = [this](uc_x86_reg name) { return low_half(get(name)); };

    if (is(CPUID)) {
        const auto [eax, ebx, ecx, edx] = model.leaves[get32(UC_X86_REG_EAX)];
        results_ = {{UC_X86_REG_EAX, eax}, {UC_X86_REG_EBX, ebx}, {UC_X86_REG_ECX, ecx}, {UC_X86_REG_EDX, edx}};
    } else if (is(RDMSR)) {
        const u64 value = model.msrs[get32(UC_X86_REG_ECX)];
        results_ = {{UC_X86_REG_EAX, low_half(value)}, {UC_X86_REG_EDX, high_half(value)}};
    } else if (is(WRMSR)) {
        model.write_msr(get32(UC_X86_REG_ECX), join_halves(get32(UC_X86_REG_EDX), get32(UC_X86_REG_EAX)));
    } else if (on_tdcall && is(TDCALL)) {
        set(UC_X86_REG_RIP, address + sizeof TDCALL);
        // RIP has already moved past the instruction, so Unicorn does not execute it, and the
        // callback can set the registers that the code finds next.
        on_tdcall();
    } else if (mode_ == UC_MODE_16 && is(POPFD_IN_16BIT_CODE)) {
        // POPFD has not run yet, so clearing bits in its stack operand keeps flags that the model
        // lacks out of EFLAGS. SS 0x1000 and SP 0xfffc give the address 0x1fffc.
        const u64 top = get(UC_X86_REG_SS) * PARAGRAPH_SIZE + get(UC_X86_REG_SP);
        put(memory, top, bytes_of(read<u32>(top) & ~model.missing_eflags));
    }
}

}  // namespace quern
