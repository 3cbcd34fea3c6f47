#include "decompressor/tdx.h"

#include "decompressor/console.h"
#include "lib/arithmetic.h"
#include "lib/cpu_features.h"
#include "lib/x86.h"

namespace quern {
namespace {

constexpr u64 TDG_VP_VMCALL = 0;
constexpr u64 TDG_MEM_PAGE_ACCEPT = 6;

// One bit for each register that the host gets to see: RDX, RBX, RSI, RDI and R8 to R15.
constexpr u64 EXPOSED_REGISTERS = 0xffcc;

constexpr u64 INSTRUCTION_IO = 30;
enum io_direction : u64 { IO_READ = 0, IO_WRITE = 1 };
// What a port reads as when nothing answers.
constexpr u8 OPEN_BUS = 0xff;

// The index is the page's level.
constexpr u64 accept_page_sizes[] = {PAGE_SIZE, LARGE_PAGE_SIZE, HUGE_PAGE_SIZE};

bool reporting_failure;

[[noreturn]] void tdvmcall_failed() {
    // The message takes the road that has just failed. If it fails again, there is nothing left but to halt.
    if (reporting_failure) halt_processor();
    reporting_failure = true;
    fatal_error("TDVMCALL failed. TDX module bug?");
}

tdx_call_args io_request(io_direction direction, u64 size, u16 port, u16 value = 0) {
    return {.r11 = INSTRUCTION_IO, .r12 = size, .r13 = direction, .r14 = port, .r15 = value};
}

// Accepts one page at `address` and returns its size, or 0. The module refuses a large page that the host backs with
// smaller ones, so a failure is a reason to try the next size.
u64 accept_largest_page(u64 address, u64 remaining) {
    for (u64 level = count_of(accept_page_sizes); level-- > 0;) {
        const u64 size = accept_page_sizes[level];
        if (!is_aligned(address, size) || remaining < size) continue;
        tdx_call_args args = {.rcx = address | level};
        if (tdcall_inputs_only(TDG_MEM_PAGE_ACCEPT, &args) == 0) return size;
    }
    return 0;
}

}  // namespace

bool has_tdx_signature() {
    cpuid_registers leaf;
    cpuid_query(CPUID_TDX, 0, &leaf.eax, &leaf.ebx, &leaf.ecx, &leaf.edx);
    return cpuid_text::from(leaf).is("IntelTDX    ");
}

void detect_tdx_guest() {
    if (!has_tdx_signature()) return;
    early_port_io_table.read8 = tdx_pio_read8;
    early_port_io_table.write8 = tdx_pio_write8;
    early_port_io_table.write16 = tdx_pio_write16;
}

u64 tdvmcall_checked(tdx_call_args& request) {
    request.rcx = EXPOSED_REGISTERS;
    if (tdvmcall_raw(TDG_VP_VMCALL, &request) != 0) tdvmcall_failed();
    return request.r10;
}

u8 tdx_pio_read8(u16 port) {
    tdx_call_args request = io_request(IO_READ, sizeof(u8), port);
    return tdvmcall_checked(request) == 0 ? static_cast<u8>(request.r11) : OPEN_BUS;
}

void tdx_pio_write8(u8 value, u16 port) {
    tdx_call_args request = io_request(IO_WRITE, sizeof value, port, value);
    tdvmcall_checked(request);
}

void tdx_pio_write16(u16 value, u16 port) {
    tdx_call_args request = io_request(IO_WRITE, sizeof value, port, value);
    tdvmcall_checked(request);
}

bool tdx_accept_range(u64 start, u64 end) {
    while (start < end) {
        const u64 accepted = accept_largest_page(start, end - start);
        if (accepted == 0) return false;
        start += accepted;
    }
    return true;
}

}  // namespace quern
