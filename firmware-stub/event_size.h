// An event of a format-2 log does not say how long it is: the sizes of its digests are in the log's first event.
#pragma once

#include "firmware-stub/uefi/tcg.h"

namespace quern {

// 0 when either event is not valid.
u32 event2_size(const TCG_PCR_EVENT2& event, const TCG_PCR_EVENT& first);

}  // namespace quern
