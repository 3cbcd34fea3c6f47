// The machine that the 64-bit boot code runs on in host tests: it stands behind lib/machine.h and the TDCALL wrappers.
//
// Making one is a power cycle: every variable of the boot code goes back to its value in the image's file. What never
// returns on a real machine throws. The boot code is built without exceptions, so no destructor of its own runs then,
// just as none would there.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "decompressor/tdcall.h"
#include "image/zero_page.h"
#include "tests/support/fake_uart.h"
#include "tests/support/processor_model.h"
#include "tools/kernel_check.h"

namespace quern {

struct machine_halted {};

struct kernel_entered {
    uptr entry;
    void* zero_page;
};

struct port_access {
    enum kind { in, out } direction;
    u16 port;
    u16 value;

    bool operator==(const port_access&) const = default;
    friend std::ostream& operator<<(std::ostream& stream, const port_access& access) {
        return stream << (access.direction == in ? "in " : "out ") << std::hex << access.port << " " << access.value;
    }
};

class fake_machine {
public:
    // zero_page_pointer leads to `zero_page`, and that to the command line.
    explicit fake_machine(const char* command_line = nullptr);
    ~fake_machine();
    fake_machine(const fake_machine&) = delete;
    fake_machine& operator=(const fake_machine&) = delete;

    // Gives the boot code the payload and the constants that the image build would.
    void load_kernel(byte_view file);
    void load_payload(byte_view payload, const kernel_facts& kernel);

    // Connects the early console to the first serial port; console() is what came out, less the carriage returns.
    void open_console();
    std::string console();

    // Whether the code ends in fatal_error with this message. It opens the console.
    testing::AssertionResult halts_with(const std::string& message, const std::function<void()>& code);

    fake_uart& uart(u16 port) { return uarts[port]; }

    template <typename T>
    T& low(uptr address) {
        return *at_fixed_address<T>(address);
    }

    boot_params zero_page = {};

    processor_model cpu = processor_model::x86_64();
    uptr toggling_flags = EFLAGS_AC | EFLAGS_ID;
    x87_words x87 = {.status = 0, .control = 0x037f};
    uptr cr0 = 0, cr2 = 0, cr3 = 0, cr4 = 0;
    std::optional<descriptor_table_pointer> gdt, idt;

    // The first megabyte, and the little that a record at its very end reaches beyond.
    bytes low_memory = bytes(MiB + PAGE_SIZE);
    std::vector<port_access> port_log;
    std::map<u16, fake_uart> uarts;

    // Called in place of the trampoline, before CR3 and CR4 change.
    std::function<void(const u8* trampoline, uptr top_level_table)> on_paging_switch;

    // Makes this a TDX guest. The module returns its completion status.
    void use_tdx_module(std::function<u64(u64 leaf, tdx_call_args& registers)> module);
    std::function<u64(u64 leaf, tdx_call_args& registers)> tdx_module;

private:
    std::string command_line_;
};

}  // namespace quern
