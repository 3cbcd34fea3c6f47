// The zero page that the setup builds for the kernel.
#pragma once

#include "image/zero_page.h"

namespace quern {

// All zeros but for the loader's header, until the steps of setup_main fill it.
extern boot_params setup_zero_page;

}  // namespace quern
