#include "tests/support/emulated_cpu.h"

#include "lib/arithmetic.h"

namespace quern {
namespace {

constexpr u8 CPUID[] = {0x0f, 0xa2};
constexpr u8 RDMSR[] = {0x0f, 0x32};
constexpr u8 WRMSR[] = {0x0f, 0x30};
constexpr u8 TDCALL[] = {0x66, 0x0f, 0x01, 0xcc};

constexpr usize INSTRUCTION_LIMIT = 1'000'000;

void check(uc_err error) {
    if (error != UC_ERR_OK) throw std::runtime_error(uc_strerror(error));
}

}  // namespace

emulated_cpu::emulated_cpu(uc_mode mode, usize memory_size) : memory(memory_size), mode_(mode) {
    check(uc_open(UC_ARCH_X86, mode, &engine_));
    check(uc_mem_map_ptr(engine_, 0, memory.size(), UC_PROT_ALL, memory.data()));

    const uc_cb_hookcode_t callback = [](uc_engine*, u64 address, u32, void* self) {
        static_cast<emulated_cpu*>(self)->before_instruction(address);
    };
    uc_hook hook;
    check(uc_hook_add(engine_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(callback), this, 0, memory.size() - 1));
}

emulated_cpu::~emulated_cpu() { uc_close(engine_); }

u64 emulated_cpu::get(uc_x86_reg name) const {
    u64 value = 0;
    check(uc_reg_read(engine_, name, &value));
    return value;
}

void emulated_cpu::set(uc_x86_reg name, u64 value) { check(uc_reg_write(engine_, name, &value)); }

void emulated_cpu::call(u64 routine) {
    const bool wide = mode_ == UC_MODE_64;
    const u64 return_address = memory.size() - sizeof(u64);
    const u64 stack = return_address - sizeof return_address;
    put(memory, stack, bytes_of(return_address));
    set(wide ? UC_X86_REG_RSP : UC_X86_REG_ESP, stack);
    check(uc_emu_start(engine_, routine, return_address, 0, INSTRUCTION_LIMIT));
    if (get(wide ? UC_X86_REG_RIP : UC_X86_REG_EIP) != return_address)
        throw std::runtime_error("the routine did not return");
}

// Carries out the instructions that are ours to answer, and steps over them.
void emulated_cpu::before_instruction(u64 address) {
    const auto take = [&](byte_view opcode) {
        if (!std::equal(opcode.begin(), opcode.end(), &memory[address])) return false;
        set(mode_ == UC_MODE_64 ? UC_X86_REG_RIP : UC_X86_REG_EIP, address + opcode.size());
        return true;
    };
    const auto get32 = [this](uc_x86_reg name) { return low_half(get(name)); };

    if (take(CPUID)) {
        const cpuid_registers leaf = model.leaves[get32(UC_X86_REG_EAX)];
        set(UC_X86_REG_EAX, leaf.eax);
        set(UC_X86_REG_EBX, leaf.ebx);
        set(UC_X86_REG_ECX, leaf.ecx);
        set(UC_X86_REG_EDX, leaf.edx);
    } else if (take(RDMSR)) {
        const u64 value = model.msrs[get32(UC_X86_REG_ECX)];
        set(UC_X86_REG_EAX, low_half(value));
        set(UC_X86_REG_EDX, high_half(value));
    } else if (take(WRMSR)) {
        model.write_msr(get32(UC_X86_REG_ECX), join_halves(get32(UC_X86_REG_EDX), get32(UC_X86_REG_EAX)));
    } else if (on_tdcall && take(TDCALL)) {
        on_tdcall();
    }
}

}  // namespace quern
