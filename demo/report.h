// The demo kernel's report: lines of the form "subject: facts", with details indented below them.
#pragma once

#include "image/zero_page.h"

namespace quern::demo {

// The kernel itself, and the state that it was entered in.
void report_kernel();
void report_processor(u64 stack_pointer, u64 flags);

// Whether the page tables that we were entered on reach the whole range.
bool is_mapped(u64 address, u64 size);

// What the zero page says.
void report_loader(const boot_params& zero_page);
void report_command_line(const boot_params& zero_page);
void report_memory_map(const boot_params& zero_page);
void report_screen(const screen_info& screen);
void report_initrd(const boot_params& zero_page);
void report_firmware(const boot_params& zero_page);
void report_setup_data(const boot_params& zero_page);

}  // namespace quern::demo
