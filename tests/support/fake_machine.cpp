/*
 * Stands in for the processor, the I/O ports and the link-time constants, so that boot code can
 * run as an ordinary process. The free functions at the end are the boot code's primitives, and
 * they pass each access to the one live fake_machine through a global pointer. Constructing a
 * machine sets that pointer and puts the boot code's variables back to their state at program
 * start. Primitives that cannot return throw instead, and halts_with() or the test's own code
 * catches that.
 */
#include "tests/support/fake_machine.h"

#include "decompressor/console.h"
#include "tools/payload.h"

namespace quern {

// From boot_state.ld and link_symbols.S. The boot code knows the build constants as constants; we get to write them.
extern "C" u8 boot_state_start[], boot_state_end[];
// The asm labels tie these names to the linker's symbols. The two room symbols bound a fixed space
// that load_payload() must not overrun.
extern u8 payload_room[] asm("input_data");
extern u8 payload_room_end[] asm("input_data_end");
extern u32 payload_size asm("input_len");
extern u32 kernel_file_size asm("output_len");
extern u64 kernel_span asm("kernel_total_size");
extern u64 kernel_code_size asm("kernel_code_span");

namespace {

// console() passes this to uart() as it stands, while uart_at() rounds a port down, so it must be
// a multiple of PORT_COUNT for both to reach the same UART.
constexpr u16 FIRST_SERIAL_PORT = 0x3f8;

// Set by the constructor and cleared by the destructor. The primitives use it unchecked, so
// exactly one machine should be alive while boot code runs.
fake_machine* machine;

// ASan's red zones lie between the variables, so this copy has to go unseen.
void copy_unchecked(void* to, const void* from, usize size) {
    // ASan does not instrument inline assembly, and it does not intercept this as it would
    // memcpy().
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(size) : : "memory");
}

// Taken during static initialisation, before a test can have changed anything.
const bytes state_at_power_on = [] {
    bytes state(address_of(boot_state_end) - address_of(boot_state_start));
    copy_unchecked(state.data(), boot_state_start, state.size());
    return state;
}();

// Any port will do for a UART.
fake_uart& uart_at(u16 port) { return machine->uart(port - port % fake_uart::PORT_COUNT); }

u64 call_tdx_module(u64 leaf, tdx_call_args& registers) {
    if (!machine->tdx_module) throw std::logic_error("TDCALL outside a TDX guest");
    return machine->tdx_module(leaf, registers);
}

}  // namespace

fake_machine::fake_machine(const char* command_line) : command_line_(command_line ? command_line : "") {
    machine = this;
    // Whatever was set in the boot state before this line is lost, so other set-up has to follow
    // it.
    copy_unchecked(boot_state_start, state_at_power_on.data(), state_at_power_on.size());
    zero_page_pointer = &zero_page;
    if (command_line) {
        // The address is split over two 32-bit fields: 0x7f1234567890 gives 0x34567890 here and
        // 0x7f12 in the extended one. It points into our own copy of the string. A null command
        // line skips both fields, whereas an empty one still gets an address.
        zero_page.hdr.cmd_line_ptr = low_half(address_of(command_line_.c_str()));
        zero_page.ext_cmd_line_ptr = high_half(address_of(command_line_.c_str()));
    }
}

fake_machine::~fake_machine() { machine = nullptr; }

void fake_machine::load_kernel(byte_view file) { load_payload(pack_payload(file), check_kernel(file)); }

void fake_machine::load_payload(byte_view payload, const kernel_facts& kernel) {
    // Checked before anything is written, so a payload that is too large leaves the earlier one
    // intact.
    if (payload.size() > address_of(payload_room_end) - address_of(payload_room)) {
        throw std::length_error("the payload is too large for a host test");
    }
    std::copy(payload.begin(), payload.end(), payload_room);
    payload_size = low_half(payload.size());
    kernel_file_size = low_half(kernel.file_size);
    kernel_span = kernel.span;
    kernel_code_size = kernel.code_size;
}

void fake_machine::open_console() {
    early_port_io_table = {pio_read8, pio_write8, pio_write16};
    serial_port_base = FIRST_SERIAL_PORT;
}

std::string fake_machine::console() {
    std::string text = uart(FIRST_SERIAL_PORT).sent;
    std::erase(text, '\r');
    return text;
}

testing::AssertionResult fake_machine::halts_with(const std::string& message, const std::function<void()>& code) {
    open_console();
    try {
        code();
    } catch (const machine_halted&) {
        // Only the end of the output counts, so earlier messages do no harm, but `message` must be
        // the whole of the last one. Exceptions other than machine_halted pass through to the
        // test.
        if (console().ends_with("\n\n" + message + "\n\n -- System halted")) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "it halted with: " << console();
    }
    return testing::AssertionFailure() << "it did not halt, and printed: " << console();
}

void fake_machine::use_tdx_module(std::function<u64(u64, tdx_call_args&)> module) {
    // A TDX guest is recognised by this CPUID text of 12 characters, padded with spaces. The
    // module is needed as well, as call_tdx_module() throws without one.
    cpu.leaves[CPUID_TDX] = processor_model::text_leaf("IntelTDX    ");
    tdx_module = std::move(module);
}

// Every subleaf gets the same answer.
cpuid_registers cpuid(u32 leaf, u32 /*subleaf*/) { return machine->cpu.leaves[leaf]; }
u64 read_msr(u32 number) { return machine->cpu.msrs[number]; }
void write_msr(u32 number, u64 value) { machine->cpu.write_msr(number, value); }
bool eflags_bit_toggles(uptr mask) { return machine->toggling_flags & mask; }
x87_words reset_x87() { return machine->x87; }

uptr read_cr0() { return machine->cr0; }
uptr read_cr2() { return machine->cr2; }
uptr read_cr3() { return machine->cr3; }
uptr read_cr4() { return machine->cr4; }
void write_cr0(uptr value) { machine->cr0 = value; }
void write_cr3(uptr value) { machine->cr3 = value; }
void load_gdt(const descriptor_table_pointer& table) { machine->gdt = table; }
void load_idt(const descriptor_table_pointer& table) { machine->idt = table; }

u8 pio_read8(u16 port) {
    const u8 value = uart_at(port).read(port % fake_uart::PORT_COUNT);
    machine->port_log.push_back({port_access::in, port, value});
    return value;
}

void pio_write8(u8 value, u16 port) {
    uart_at(port).write(port % fake_uart::PORT_COUNT, value);
    machine->port_log.push_back({port_access::out, port, value});
}

// Logged only; 16-bit writes reach no UART.
void pio_write16(u16 value, u16 port) { machine->port_log.push_back({port_access::out, port, value}); }

void spin_pause() {}
void halt_processor() { throw machine_halted{}; }
// Caught by fake_firmware::run(), which reads both values from the exception.
void enter_kernel(uptr entry, void* zero_page) { throw kernel_entered{entry, zero_page}; }
// The address is itself the index, and at() throws for one that low_memory does not have.
void* fixed_memory(uptr address) { return &machine->low_memory.at(address); }

void run_paging_switch(void* trampoline, uptr top_level_table) {
    // The hook runs first, so it still sees the old cr3 and cr4.
    if (machine->on_paging_switch) machine->on_paging_switch(static_cast<const u8*>(trampoline), top_level_table);
    machine->cr3 = top_level_table;
    // Toggling serves both directions: a cr4 of 0x20 becomes 0x1020 for five levels, and the next
    // switch brings back 0x20.
    machine->cr4 ^= CR4_LA57;
}

u64 tdcall_inputs_only(u64 leaf, tdx_call_args* args) {
    // The module works on a copy, so what it writes is dropped and the caller's registers stay as
    // they were; tdvmcall_raw() hands over the originals and so returns the outputs.
    tdx_call_args registers = *args;
    return call_tdx_module(leaf, registers);
}

u64 tdvmcall_raw(u64 leaf, tdx_call_args* args) { return call_tdx_module(leaf, *args); }

}  // namespace quern
