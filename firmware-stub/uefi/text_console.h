// The firmware's text console and keyboard.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

struct EFI_INPUT_KEY {
    u16 ScanCode;
    char16_t UnicodeChar;
};
static_assert(sizeof(EFI_INPUT_KEY) == 4);

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
    unused_service Reset;
    efi_status(EFIAPI* ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, EFI_INPUT_KEY* key);
    efi_event WaitForKey;
};
static_assert(sizeof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL) == 24);

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
    unused_service Reset;
    efi_status(EFIAPI* OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const char16_t* text);
};
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, OutputString) == 8);

}  // namespace quern
