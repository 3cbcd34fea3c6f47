// The seam to the processor. The image links machine.cpp, in 16-bit and in 64-bit code alike; the host tests link a
// scripted processor.
#pragma once

#include "lib/types.h"

namespace quern {

struct cpuid_registers {
    u32 eax, ebx, ecx, edx;
};
cpuid_registers cpuid(u32 leaf, u32 subleaf = 0);

uptr read_cr0();
uptr read_cr2();
uptr read_cr3();
uptr read_cr4();
void write_cr0(uptr value);
void write_cr3(uptr value);

u64 read_msr(u32 number);
void write_msr(u32 number, u64 value);

// Whether any bit of the mask can be flipped. EFLAGS is left as it was.
bool eflags_bit_toggles(uptr mask);

// The words that the x87 unit shows once it is reset; all ones when there is no unit to answer.
struct x87_words {
    u16 status, control;
};
x87_words reset_x87();

struct [[gnu::packed]] descriptor_table_pointer {
    u16 limit;
    uptr base;
};
void load_gdt(const descriptor_table_pointer& table);
void load_idt(const descriptor_table_pointer& table);

u8 pio_read8(u16 port);
void pio_write8(u8 value, u16 port);
void pio_write16(u16 value, u16 port);

void spin_pause();

// Leaves the interrupt flag alone; whatever wakes the processor finds it halting again.
[[noreturn]] void halt_processor();

// Calls a copy of paging_switch_trampoline.
void run_paging_switch(void* trampoline, uptr top_level_table);

// A jump, with the zero page in RSI.
[[noreturn]] void enter_kernel(uptr entry, void* zero_page);

// Memory whose address the PC architecture fixes: the BIOS areas, the text screen, low memory.
void* fixed_memory(uptr address);

template <typename T>
T* at_fixed_address(uptr address) {
    return static_cast<T*>(fixed_memory(address));
}

}  // namespace quern
