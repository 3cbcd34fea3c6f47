#include "firmware-stub/keyboard.h"

#include "firmware-stub/owned.h"

namespace quern {
namespace {

efi_status start_timer(u64 microseconds, owned_event& timer) {
    efi_event event;
    if (auto status = boot_services().CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &event); failed(status)) {
        return status;
    }
    timer.reset(event);
    return boot_services().SetTimer(event, TimerRelative, microseconds * TIMER_TICKS_PER_MICROSECOND);
}

}  // namespace

efi_status wait_for_keystroke(u64 microseconds, EFI_INPUT_KEY& key) {
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* keyboard = system_table->ConIn;
    if (!keyboard) return EFI_UNSUPPORTED;
    owned_event timer;
    if (auto status = start_timer(microseconds, timer); failed(status)) return status;

    const efi_event events[] = {keyboard->WaitForKey, timer.get()};
    usize signalled;
    if (auto status = boot_services().WaitForEvent(count_of(events), events, &signalled); failed(status)) return status;
    return signalled == 0 ? keyboard->ReadKeyStroke(keyboard, &key) : EFI_TIMEOUT;
}

}  // namespace quern
