#include "decompressor/interrupt_table.h"

#include "decompressor/segments.h"
#include "lib/arithmetic.h"
#include "lib/machine.h"

namespace quern {
namespace {

struct interrupt_gate {
    u16 handler_low;
    u16 selector;
    u8 stack_table_index;
    u8 attributes;
    u16 handler_middle;
    u32 handler_high;
    u32 reserved;
};
static_assert(sizeof(interrupt_gate) == 16);

constexpr u8 PRESENT_TRAP_GATE = 0x8f;

constexpr usize NMI_VECTOR = 2;
constexpr usize PAGE_FAULT_VECTOR = 14;
constexpr usize EXCEPTION_VECTORS = 32;

// In the file, although it is all zero: it is first loaded before the variables are cleared.
[[gnu::section(".data.image_idt")]] interrupt_gate image_idt[EXCEPTION_VECTORS];
descriptor_table_pointer image_idt_pointer = {.limit = sizeof image_idt - 1};

interrupt_gate gate_to(void (*entry)()) {
    const auto address = reinterpret_cast<uptr>(entry);
    return {
        .handler_low = static_cast<u16>(address),
        .selector = CODE64_SELECTOR,
        .attributes = PRESENT_TRAP_GATE,
        .handler_middle = static_cast<u16>(address >> 16),
        .handler_high = high_half(address),
    };
}

}  // namespace

volatile u32 ignored_nmi_count;

void load_image_idt() {
    image_idt_pointer.base = address_of(image_idt);
    load_idt(image_idt_pointer);
}

void install_exception_idt() {
    image_idt[PAGE_FAULT_VECTOR] = gate_to(page_fault_entry_stub);
    image_idt[NMI_VECTOR] = gate_to(nmi_entry_stub);
    load_image_idt();
}

void load_null_idt() {
    image_idt_pointer = {};
    load_idt(image_idt_pointer);
}

void count_spurious_nmi(const fault_frame* /*frame*/, u64 /*error_code*/) { ignored_nmi_count = ignored_nmi_count + 1; }

}  // namespace quern
