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

    template <typename T>
    T read(u64 address) const {
        return load<T>(&memory.at(address));
    }

    // Calls the routine, with the stack at the end of memory, and runs until it has returned.
    void call(u64 routine);

    bytes memory;
    // It answers CPUID, RDMSR and WRMSR in place of Unicorn.
    processor_model model = processor_model::x86_64();
    std::function<void()> on_tdcall;

private:
    void before_instruction(u64 address);

    uc_mode mode_;
    uc_engine* engine_ = nullptr;
};

}  // namespace quern
