// The setup from start to finish: it asks the BIOS what the kernel will no longer be able to.
#include "setup/command_line.h"
#include "setup/console.h"
#include "setup/cpu_report.h"
#include "setup/cpu_services.h"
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
