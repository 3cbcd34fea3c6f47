// What a test tells handover_loader.cpp, in a file beside it.
#pragma once

#include "image/zero_page.h"

namespace quern {

struct handover_plan {
    boot_params zero_page;
    char command_line[COMMAND_LINE_SIZE];
    bool with_5level_paging;
};

}  // namespace quern
