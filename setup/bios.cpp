#include "setup/bios.h"

#include "lib/arithmetic.h"
#include "setup/segments.h"

namespace quern {

void bios_register_record_init(bios_register_record& record) {
    record = {.gs = read_gs(), .fs = read_fs(), .es = setup_segment(), .ds = setup_segment(), .eflags = EFLAGS_CF};
}

void bios_request::call(bios_function function, bios_register_record* answer) {
    if (function.fills_ax) {
        ax = function.number;
    } else {
        ah = low_byte(function.number);
    }
    bios_call(function.interrupt, this, answer);
}

bios_register_record bios_request::ask(bios_function function) {
    bios_register_record answer;
    call(function, &answer);
    return answer;
}

void bios_request::tell(bios_function function) { call(function, nullptr); }

}  // namespace quern
