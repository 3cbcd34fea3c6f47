// The menu of video modes.
#pragma once

#include "lib/types.h"

namespace quern {

// Returns a request for video_set_mode: VID_MODE_CURRENT when the user wants no change, or is not there.
u16 ask_for_video_mode();

}  // namespace quern
