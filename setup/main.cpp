// The setup from start to finish: it asks the BIOS what the kernel will no longer be able to.
#include "setup/bios.h"
#include "setup/command_line.h"
#include "setup/console.h"
#include "setup/cpu_check.h"
#include "setup/cpu_report.h"
#include "setup/early_serial.h"
#include "setup/entry.h"
#include "setup/heap.h"
#include "setup/keyboard.h"
#include "setup/memory_map.h"
#include "setup/ports.h"
#include "setup/protected_mode.h"
#include "setup/video/configure.h"
#include "setup/zero_page.h"

namespace quern {

// The file's own header, with what the loader has filled in.
extern "C" const setup_header loaded_header;

alignas(16) boot_params setup_zero_page;

namespace {

constexpr bios_function DECLARE_OPERATING_MODE = in_ax(BIOS_SYSTEM, 0xec00);
constexpr u16 LONG_MODE_ONLY = 2;

constexpr bios_function QUERY_SPEEDSTEP = in_ax(BIOS_SYSTEM, 0xe980);
constexpr u32 SPEEDSTEP_SIGNATURE = 0x47534943;
constexpr i32 FIRST_LEVEL_WITH_SPEEDSTEP = 6;

void adopt_header() {
    setup_zero_page.hdr = loaded_header;
    adopt_old_command_line();
}

void open_console() {
    rm_early_console_setup();
    if (rm_find_option_flag("debug") > 0) setup_puts("early console in setup code\n");
}

void claim_heap() {
    if (setup_zero_page.hdr.loadflags & CAN_USE_HEAP) return open_heap(setup_zero_page.hdr.heap_end_ptr);
    setup_puts("WARNING: Ancient bootloader, some functionality may be limited!\n");
}

void refuse_unfit_cpu() {
    if (report_cpu_fitness() == 0) return;
    setup_puts("Unable to boot - please use a kernel appropriate for your CPU.\n");
    setup_halt();
}

void announce_long_mode() {
    bios_request request;
    request.bx = LONG_MODE_ONLY;
    request.tell(DECLARE_OPERATING_MODE);
}

// The kernel judges the answer by its signature.
void query_speedstep() {
    if (rm_cpu_features_info.level < FIRST_LEVEL_WITH_SPEEDSTEP) return;
    bios_request request;
    request.edx = SPEEDSTEP_SIGNATURE;
    const bios_register_record answer = request.ask(QUERY_SPEEDSTEP);
    setup_zero_page.ist_info = {
        .signature = answer.eax, .command = answer.ebx, .event = answer.ecx, .perf_level = answer.edx};
}

}  // namespace

void setup_main() {
    use_native_ports();
    adopt_header();
    open_console();
    claim_heap();
    refuse_unfit_cpu();
    announce_long_mode();
    probe_memory_map();
    configure_keyboard();
    query_speedstep();
    configure_video();
    enter_protected_mode();
}

}  // namespace quern
