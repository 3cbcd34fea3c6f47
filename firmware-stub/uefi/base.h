// What all of the firmware's interfaces are made of.
#pragma once

#include "lib/guid.h"

#define EFIAPI __attribute__((ms_abi))

namespace quern {

constexpr u64 EFI_ERROR_BIT = u64{1} << 63;

enum [[nodiscard]] efi_status : u64{
    EFI_SUCCESS = 0,
    EFI_LOAD_ERROR = EFI_ERROR_BIT | 1,
    EFI_INVALID_PARAMETER = EFI_ERROR_BIT | 2,
    EFI_UNSUPPORTED = EFI_ERROR_BIT | 3,
    EFI_BUFFER_TOO_SMALL = EFI_ERROR_BIT | 5,
    EFI_NOT_READY = EFI_ERROR_BIT | 6,
    EFI_DEVICE_ERROR = EFI_ERROR_BIT | 7,
    EFI_OUT_OF_RESOURCES = EFI_ERROR_BIT | 9,
    EFI_NOT_FOUND = EFI_ERROR_BIT | 14,
    EFI_TIMEOUT = EFI_ERROR_BIT | 18,
    EFI_END_OF_FILE = EFI_ERROR_BIT | 31,
};

// A warning is a failure too.
constexpr bool failed(efi_status status) { return status != EFI_SUCCESS; }
// The one way to drop a status.
constexpr void ignore(efi_status /*status*/) {}

using efi_handle = struct opaque_handle*;
using efi_event = struct opaque_event*;

// Holds the place of a service that we never call.
using unused_service = const void*;

struct EFI_TABLE_HEADER {
    u64 Signature;
    u32 Revision;
    u32 HeaderSize;
    u32 CRC32;
    u32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

}  // namespace quern
