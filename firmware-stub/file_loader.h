// Loading the files that the load options name.
#pragma once

#include "firmware-stub/load_options.h"
#include "firmware-stub/pages.h"

namespace quern {

// Loads the file behind each occurrence of the word, back to back. A name is a path on the image's own volume, or a
// whole device path as text. The pages lie below the soft limit if there is room, and else below the hard one.
// EFI_NOT_READY says that there was not a byte to load, and EFI_UNSUPPORTED that the device has no file system.
efi_status load_files_from_option(const EFI_LOADED_IMAGE_PROTOCOL& image, utf16_text word, u64 soft_limit,
                                  u64 hard_limit, owned_pages* pages, u64* size);

}  // namespace quern
