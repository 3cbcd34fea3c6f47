#include "setup/protected_mode.h"

#include "lib/machine.h"
#include "setup/a20.h"
#include "setup/console.h"
#include "setup/entry.h"
#include "setup/ports.h"
#include "setup/segments.h"
#include "setup/selectors.h"
#include "setup/zero_page.h"

namespace quern {

// mode_switch.S
extern "C" {

void disable_interrupts();
void call_loader_hook(u32 far_address);
[[noreturn]] void pm_far_jump(u32 entry, u32 zero_page);
}

namespace {

constexpr u16 CMOS_INDEX_PORT = 0x70;
constexpr u8 NMI_MASKED = 0x80;

constexpr u16 COPROCESSOR_CLEAR_BUSY_PORT = 0xf0;
constexpr u16 COPROCESSOR_RESET_PORT = 0xf1;

constexpr u16 PRIMARY_PIC_MASK_PORT = 0x21;
constexpr u16 SECONDARY_PIC_MASK_PORT = 0xa1;
constexpr u8 ALL_LINES = 0xff;
constexpr u8 CASCADE_LINE = 0x04;

// An available task-state segment of 0x68 bytes at 0x1000, where nothing ever looks.
constexpr u64 DESCRIPTOR_BOOT_TSS = 0x0000890010000067;

constexpr u64 setup_gdt_entries[] = {
    0, 0, DESCRIPTOR_CODE32 | DESCRIPTOR_ACCESSED, DESCRIPTOR_DATA | DESCRIPTOR_ACCESSED, DESCRIPTOR_BOOT_TSS,
};
static_assert(setup_gdt_entries[BOOT_CODE_SELECTOR / sizeof(u64)] == (DESCRIPTOR_CODE32 | DESCRIPTOR_ACCESSED));
static_assert(setup_gdt_entries[BOOT_DATA_SELECTOR / sizeof(u64)] == (DESCRIPTOR_DATA | DESCRIPTOR_ACCESSED));
static_assert(setup_gdt_entries[BOOT_TSS_SELECTOR / sizeof(u64)] == DESCRIPTOR_BOOT_TSS);

constexpr descriptor_table_pointer null_idt_pointer = {};
descriptor_table_pointer setup_gdt_pointer;

void write_and_wait(u16 port, u8 value) {
    write_port(port, value);
    port80_delay();
}

void stop_interrupts() {
    if (const u32 hook = setup_zero_page.hdr.realmode_swtch; hook != 0) return call_loader_hook(hook);
    disable_interrupts();
    write_and_wait(CMOS_INDEX_PORT, NMI_MASKED);
}

void reset_coprocessor() {
    write_and_wait(COPROCESSOR_CLEAR_BUSY_PORT, 0);
    write_and_wait(COPROCESSOR_RESET_PORT, 0);
}

void mask_interrupt_controllers() {
    write_and_wait(SECONDARY_PIC_MASK_PORT, ALL_LINES);
    write_and_wait(PRIMARY_PIC_MASK_PORT, ALL_LINES & ~CASCADE_LINE);
}

void load_descriptor_tables() {
    load_idt(null_idt_pointer);
    setup_gdt_pointer = {.limit = sizeof setup_gdt_entries - 1, .base = linear_address(setup_gdt_entries)};
    load_gdt(setup_gdt_pointer);
}

}  // namespace

void enter_protected_mode() {
    stop_interrupts();
    if (open_a20_gate() != 0) {
        setup_puts("A20 gate not responding, unable to boot...\n");
        setup_halt();
    }
    reset_coprocessor();
    mask_interrupt_controllers();
    load_descriptor_tables();
    pm_far_jump(setup_zero_page.hdr.code32_start, linear_address(&setup_zero_page));
}

}  // namespace quern
