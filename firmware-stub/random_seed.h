// Entropy for the kernel's first moments.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

// Gathers the firmware's random bytes, the "RandomSeed" variable and a boot loader's table into one table. What it
// takes it wipes where it was, so that no seed is used twice.
efi_status install_random_seed_table();

efi_status rng_get_bytes(usize size, u8* buffer);

}  // namespace quern
