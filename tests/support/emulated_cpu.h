// A bare processor under Unicorn, for built code that needs a machine which QEMU cannot be.
#pragma once

#include <unicorn/unicorn.h>

#include "tests/support/processor_model.h"
#include "tools/bytes.h"

namespace quern {

class emulated_cpu {
public:
    // Memory runs from address 0.
    emulated_cpu(uc_mode mode, usize memory_size);
    ~emulated_cpu();
    emulated_cpu(const emulated_cpu&) = delete;
    emulated_cpu& operator=(const emulated_cpu&) = delete;

    u64 get(uc_x86_reg name) const;
    void set(uc_x86_reg name, u64 value);
    // GDTR, IDTR, LDTR or TR.
    uc_x86_mmr get_table(uc_x86_reg name) const;

    template <typename T>
    T read(u64 address) const {
        return load<T>(&memory.at(address));
    }

    // Calls the routine, with the stack at the end of memory, and runs until it has returned.
    void call(u64 routine);

    // Runs from that address until a HLT, stop() or the limit.
    void run(u64 start, usize instruction_limit);
    void stop();

    // Reads from the range, which lies beyond `memory`, get what the function returns for their offset.
    void map_device(u64 address, usize size, std::function<u64(u64 offset)> read);

    bytes memory;
    // It answers CPUID, RDMSR and WRMSR in place of Unicorn, and has its say in POPF.
    processor_model model = processor_model::x86_64();
    std::function<void()> on_tdcall;
    std::function<void(u64 address)> on_instruction;
    // These three are for 16-bit code, which needs them all. After an interrupt the code goes on behind its INT.
    std::function<void(u8 number)> on_interrupt;
    std::function<u8(u16 port)> on_port_read;
    std::function<void(u16 port, u16 value)> on_port_write;

private:
    template <typename... Arguments>
    void add_hook(uc_hook_type type, auto callback, Arguments... arguments);
    void before_instruction(u64 address);

    uc_mode mode_;
    uc_engine* engine_ = nullptr;
    std::function<u64(u64 offset)> device_;
    std::vector<std::pair<uc_x86_reg, u32>> results_;
};

}  // namespace quern
