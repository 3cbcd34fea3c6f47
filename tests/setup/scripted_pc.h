// The built setup under Unicorn, on a PC whose loader, BIOS and devices a test can choose. Memory starts dirty.
#pragma once

#include <gmock/gmock.h>

#include "tests/support/emulated_cpu.h"
#include "tests/support/fake_uart.h"
#include "tests/support/scripted_bios.h"
#include "tests/support/test_images.h"

namespace quern {

using event_list = std::vector<std::string>;

class scripted_pc {
public:
    static constexpr u16 SEGMENT = 0x1234;
    static constexpr u32 BASE = SEGMENT * 16;
    static constexpr u32 CODE32_START = 0x80000;
    static constexpr u8 DIRT = 0xa5;

    scripted_pc();

    // Both load the setup and jump to it. They say how it ended: at code32_start, or in setup_halt.
    testing::AssertionResult boots();
    testing::AssertionResult halts();

    // Runs one routine of `file` as compiled code would call it, with the variables cleared, and returns EAX.
    u32 call(u16 routine, const std::vector<u32>& in_registers, const std::vector<u32>& on_stack = {});

    void set_command_line(const std::string& line, u32 address = 0x30000);

    emulated_cpu cpu;
    scripted_bios bios;

    // The loader. The header replaces the file's own.
    bytes file;
    setup_header header;
    u16 loader_ss = SEGMENT;
    u16 loader_sp = 0xe000;

    // The devices.
    std::map<u16, fake_uart> uarts = {{0x3f8, {}}, {0x2f8, {}}};
    u8 kbc_status = 0;
    int kbc_waiting_bytes = 0;
    bool kbc_opens_a20 = false;
    bool port_92_opens_a20 = false;
    u8 misc_output = 0x67;
    std::map<u8, u8> crtc = {{0x07, 0x5d}, {0x11, 0x8e}};

    // Sees each instruction before it runs, by its linear address.
    std::function<void(u64 address)> watch;

    // What happened: "int 15 eax=ec00 ebx=2" with those of EAX to EDX that are not 0, "out 70 80" and "in 64".
    event_list events;
    event_list events_like(const std::string& pattern) const;
    // The teletype's text, less the carriage returns.
    std::string console() const;
    boot_params zero_page() const;
    u16 stack_top = 0;
    u32 deepest_stack = 0;

private:
    testing::AssertionResult ends_at(u32 address);
    void before_instruction(u64 address);
    void interrupt(u8 number);
    u8 read_port(u16 port);
    void write_port(u16 port, u16 value);
    void write_kbc(u16 port, u8 value);
    u16 crtc_port() const { return misc_output & 1 ? 0x3d4 : 0x3b4; }
    fake_uart* uart_at(u16 port);

    u64 last_instruction_ = 0;
    std::map<u16, u8> vga_index_;  // by its port
    u8 kbc_command_ = 0;
    int kbc_busy_polls_ = 0;
};

}  // namespace quern
