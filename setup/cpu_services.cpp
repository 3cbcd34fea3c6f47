#include "setup/cpu_services.h"

#include "setup/bios.h"
#include "setup/cpu_check.h"
#include "setup/zero_page.h"

namespace quern {
namespace {

constexpr bios_function DECLARE_OPERATING_MODE = in_ax(BIOS_SYSTEM, 0xec00);
constexpr u16 LONG_MODE_ONLY = 2;

constexpr bios_function QUERY_SPEEDSTEP = in_ax(BIOS_SYSTEM, 0xe980);
constexpr u32 SPEEDSTEP_SIGNATURE = 0x47534943;
constexpr i32 FIRST_LEVEL_WITH_SPEEDSTEP = 6;

}  // namespace

void announce_long_mode() {
    bios_request request;
    request.bx = LONG_MODE_ONLY;
    request.tell(DECLARE_OPERATING_MODE);
}

void query_speedstep() {
    if (rm_cpu_features_info.level < FIRST_LEVEL_WITH_SPEEDSTEP) return;
    bios_request request;
    request.edx = SPEEDSTEP_SIGNATURE;
    const bios_register_record answer = request.ask(QUERY_SPEEDSTEP);
    setup_zero_page.ist_info = {
        .signature = answer.eax, .command = answer.ebx, .event = answer.ecx, .perf_level = answer.edx};
}

}  // namespace quern
