// The firmware's log of measurements goes with boot services, so the kernel gets a copy.
#pragma once

namespace quern {

void install_tpm_event_log_table();

}  // namespace quern
