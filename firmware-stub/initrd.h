// The initial RAM disk: from whoever offers one on our device path, or else from the files that "initrd=" names.
#pragma once

#include "firmware-stub/kernel_tables.h"
#include "firmware-stub/uefi/loaded_image.h"

namespace quern {

// Loads it and installs its table. To find none is a success that leaves `table` as it was. `image` and `table` may be
// null; the soft limit applies only to files.
efi_status obtain_initrd(const EFI_LOADED_IMAGE_PROTOCOL* image, u64 soft_limit, u64 hard_limit,
                         const initrd_table** table);

}  // namespace quern
