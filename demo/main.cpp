// A kernel that says what it was handed, and ends the emulator.
#include "demo/console.h"
#include "demo/report.h"
#include "lib/machine.h"

namespace quern::demo {
namespace {

// QEMU's isa-debug-exit device ends the emulator with twice this value plus one, 33. Elsewhere nothing listens.
constexpr u16 EXIT_PORT = 0xf4;
constexpr u8 EXIT_FINISHED = 0x10;

}  // namespace

// Not const, so that the demo has a data segment to be placed.
char greeting[] = "This is the Quern demo kernel.";

extern "C" [[noreturn]] void demo_main(const boot_params& zero_page, u64 stack_pointer, u64 flags) {
    open_console();
    print("\n%s\n", greeting);
    report_kernel();
    report_processor(stack_pointer, flags);
    report_loader(zero_page);
    report_command_line(zero_page);
    report_memory_map(zero_page);
    report_screen(zero_page.screen_info);
    report_initrd(zero_page);
    report_firmware(zero_page);
    report_setup_data(zero_page);
    print("The demo kernel has finished.\n");

    pio_write8(EXIT_FINISHED, EXIT_PORT);
    halt_processor();
}

}  // namespace quern::demo
