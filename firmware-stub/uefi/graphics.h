// The graphics output protocol, and the UGA draw protocol that came before it.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

enum EFI_GRAPHICS_PIXEL_FORMAT : u32 {
    PixelRedGreenBlueReserved8BitPerColor,
    PixelBlueGreenRedReserved8BitPerColor,
    PixelBitMask,
    PixelBltOnly,
};

struct EFI_PIXEL_BITMASK {
    u32 RedMask, GreenMask, BlueMask, ReservedMask;
};

struct EFI_GRAPHICS_OUTPUT_MODE_INFORMATION {
    u32 Version;
    u32 HorizontalResolution;
    u32 VerticalResolution;
    EFI_GRAPHICS_PIXEL_FORMAT PixelFormat;
    EFI_PIXEL_BITMASK PixelInformation;
    u32 PixelsPerScanLine;

    bool has_frame_buffer() const { return PixelFormat <= PixelBitMask; }
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) == 36);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE {
    u32 MaxMode;  // the number of modes
    u32 Mode;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* Info;
    usize SizeOfInfo;
    u64 FrameBufferBase;
    usize FrameBufferSize;
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE) == 40);

inline constexpr efi_guid EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID = "9042a9de-23dc-4a38-96fb-7aded080516a"_guid;

struct EFI_GRAPHICS_OUTPUT_PROTOCOL {
    static constexpr efi_guid GUID = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;

    // The information is pool memory, and the caller's.
    efi_status(EFIAPI* QueryMode)(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, u32 mode, usize* size,
                                  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info);
    efi_status(EFIAPI* SetMode)(EFI_GRAPHICS_OUTPUT_PROTOCOL* self, u32 mode);
    unused_service Blt;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* Mode;
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_PROTOCOL) == 32);

inline constexpr efi_guid EFI_UGA_DRAW_PROTOCOL_GUID = "982c298b-f4fa-41cb-b838-77aa688fb839"_guid;

struct EFI_UGA_DRAW_PROTOCOL {
    static constexpr efi_guid GUID = EFI_UGA_DRAW_PROTOCOL_GUID;

    efi_status(EFIAPI* GetMode)(EFI_UGA_DRAW_PROTOCOL* self, u32* width, u32* height, u32* depth, u32* refresh_rate);
};

// It marks a device that the console is shown on, and has no interface.
inline constexpr efi_guid EFI_CONSOLE_OUT_DEVICE_GUID = "d3b36f2c-d551-11d4-9a46-0090273fc14d"_guid;

}  // namespace quern
