// The load options: the UTF-16 text that the firmware starts us with.
#pragma once

#include "firmware-stub/uefi/loaded_image.h"

namespace quern {

// Text that need be neither aligned nor terminated. An odd last byte is no part of it.
struct utf16_text {
    const void* data;
    u32 size;  // in bytes

    u32 length() const { return data ? size / sizeof(char16_t) : 0; }
    const void* from(u32 index) const { return static_cast<const u8*>(data) + index * sizeof(char16_t); }
    char16_t operator[](u32 index) const { return load<char16_t>(from(index)); }
};

// Some firmware passes the whole boot option in place of its OptionalData. This puts that right.
void unwrap_load_option(utf16_text& options);

// Measures the options, and gives them as the kernel's UTF-8 command line; null when there is no memory for it.
// `size` is that of its buffer.
char* load_options_to_cmdline(const EFI_LOADED_IMAGE_PROTOCOL& image, u32& size);

}  // namespace quern
