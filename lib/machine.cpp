#include "lib/machine.h"

namespace quern {

cpuid_registers cpuid(u32 leaf, u32 subleaf) {
    cpuid_registers out;
    asm volatile("cpuid" : "=a"(out.eax), "=b"(out.ebx), "=c"(out.ecx), "=d"(out.edx) : "a"(leaf), "c"(subleaf));
    return out;
}

uptr read_cr0() {
    uptr value;
    asm volatile("mov %%cr0, %0" : "=r"(value));
    return value;
}

uptr read_cr2() {
    uptr value;
    asm volatile("mov %%cr2, %0" : "=r"(value));
    return value;
}

uptr read_cr3() {
    uptr value;
    asm volatile("mov %%cr3, %0" : "=r"(value));
    return value;
}

uptr read_cr4() {
    uptr value;
    asm volatile("mov %%cr4, %0" : "=r"(value));
    return value;
}

void write_cr0(uptr value) { asm volatile("mov %0, %%cr0" : : "r"(value) : "memory"); }
void write_cr3(uptr value) { asm volatile("mov %0, %%cr3" : : "r"(value) : "memory"); }

u64 read_msr(u32 number) {
    u32 low, high;
    asm volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(number));
    return u64{high} << 32 | low;
}

void write_msr(u32 number, u64 value) {
    asm volatile("wrmsr" : : "c"(number), "a"(static_cast<u32>(value)), "d"(static_cast<u32>(value >> 32)));
}

bool eflags_bit_toggles(uptr mask) {
    uptr before, after;
    asm volatile(
        "pushf; pop %[before]\n"
        "mov %[before], %[after]; xor %[mask], %[after]\n"
        "push %[after]; popf\n"
        "pushf; pop %[after]\n"
        "push %[before]; popf"
        : [before] "=&r"(before), [after] "=&r"(after)
        : [mask] "r"(mask));
    return ((before ^ after) & mask) != 0;
}

x87_words reset_x87() {
    x87_words words = {.status = 0xffff, .control = 0xffff};
    asm volatile("fninit; fnstsw %0; fnstcw %1" : "+m"(words.status), "+m"(words.control));
    return words;
}

// Without the suffix, 16-bit code would load only 24 bits of the base.
void load_gdt(const descriptor_table_pointer& table) {
    asm volatile("lgdt%z1 %0" : : "m"(table), "r"(uptr{}) : "memory");
}

void load_idt(const descriptor_table_pointer& table) {
    asm volatile("lidt%z1 %0" : : "m"(table), "r"(uptr{}) : "memory");
}

u8 pio_read8(u16 port) {
    u8 value;
    asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
    return value;
}

void pio_write8(u8 value, u16 port) { asm volatile("outb %0, %1" : : "a"(value), "d"(port)); }
void pio_write16(u16 value, u16 port) { asm volatile("outw %0, %1" : : "a"(value), "d"(port)); }

// PAUSE, spelled so that a 386 knows it too.
void spin_pause() { asm volatile("rep nop"); }

void halt_processor() {
    for (;;) asm volatile("hlt");
}

void run_paging_switch(void* trampoline, uptr top_level_table) {
    reinterpret_cast<void (*)(uptr)>(trampoline)(top_level_table);
}

void enter_kernel(uptr entry, void* zero_page) {
    asm volatile("jmp *%0" : : "r"(entry), "S"(zero_page) : "memory");
    __builtin_unreachable();
}

void* fixed_memory(uptr address) { return at_address(address); }

}  // namespace quern
