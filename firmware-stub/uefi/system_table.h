// The system table, with the boot services and the runtime services that hang from it.
#pragma once

#include "firmware-stub/uefi/device_path.h"
#include "firmware-stub/uefi/memory.h"
#include "firmware-stub/uefi/text_console.h"

namespace quern {

constexpr u32 EVT_TIMER = 0x80000000;
constexpr u64 TIMER_TICKS_PER_MICROSECOND = 10;
enum EFI_TIMER_DELAY : u32 { TimerCancel, TimerPeriodic, TimerRelative };

enum EFI_LOCATE_SEARCH_TYPE : u32 { AllHandles, ByRegisterNotify, ByProtocol };

struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;
    unused_service RaiseTPL, RestoreTPL;

    efi_status(EFIAPI* AllocatePages)(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, usize pages, u64* address);
    efi_status(EFIAPI* FreePages)(u64 address, usize pages);
    efi_status(EFIAPI* GetMemoryMap)(usize* size, EFI_MEMORY_DESCRIPTOR* map, usize* key, usize* descriptor_size,
                                     u32* descriptor_version);
    efi_status(EFIAPI* AllocatePool)(EFI_MEMORY_TYPE type, usize size, void** buffer);
    efi_status(EFIAPI* FreePool)(void* buffer);

    efi_status(EFIAPI* CreateEvent)(u32 type, usize notify_priority, void* notify, void* context, efi_event* event);
    efi_status(EFIAPI* SetTimer)(efi_event event, EFI_TIMER_DELAY type, u64 ticks);
    efi_status(EFIAPI* WaitForEvent)(usize count, const efi_event* events, usize* signalled);
    unused_service SignalEvent;
    efi_status(EFIAPI* CloseEvent)(efi_event event);
    unused_service CheckEvent;

    unused_service InstallProtocolInterface, ReinstallProtocolInterface, UninstallProtocolInterface;
    efi_status(EFIAPI* HandleProtocol)(efi_handle handle, const efi_guid* protocol, void** interface);
    unused_service Reserved, RegisterProtocolNotify;
    efi_status(EFIAPI* LocateHandle)(EFI_LOCATE_SEARCH_TYPE how, const efi_guid* protocol, void* key, usize* size,
                                     efi_handle* handles);
    efi_status(EFIAPI* LocateDevicePath)(const efi_guid* protocol, const EFI_DEVICE_PATH_PROTOCOL** path,
                                         efi_handle* device);
    efi_status(EFIAPI* InstallConfigurationTable)(const efi_guid* guid, void* table);

    unused_service LoadImage, StartImage;
    efi_status(EFIAPI* Exit)(efi_handle image, efi_status status, usize ExitDataSize, char16_t* ExitData);
    unused_service UnloadImage;
    efi_status(EFIAPI* ExitBootServices)(efi_handle image, usize map_key);

    unused_service GetNextMonotonicCount;
    efi_status(EFIAPI* Stall)(usize microseconds);
    unused_service SetWatchdogTimer, ConnectController;
    efi_status(EFIAPI* DisconnectController)(efi_handle controller, efi_handle driver, efi_handle child);

    unused_service OpenProtocol, CloseProtocol, OpenProtocolInformation, ProtocolsPerHandle, LocateHandleBuffer;
    efi_status(EFIAPI* LocateProtocol)(const efi_guid* protocol, void* Registration, void** interface);
};
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePages) == 40 && offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 152);
static_assert(offsetof(EFI_BOOT_SERVICES, Exit) == 216 && offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 320);

inline constexpr efi_guid EFI_GLOBAL_VARIABLE = "8be4df61-93ca-11d2-aa0d-00e098032b8c"_guid;

constexpr u32 EFI_VARIABLE_NON_VOLATILE = 0x1;
constexpr u32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x2;
constexpr u32 EFI_VARIABLE_RUNTIME_ACCESS = 0x4;

struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;
    unused_service GetTime, SetTime, GetWakeupTime, SetWakeupTime, SetVirtualAddressMap, ConvertPointer;
    efi_status(EFIAPI* GetVariable)(const char16_t* name, const efi_guid* vendor, u32* attributes, usize* size,
                                    void* data);
    unused_service GetNextVariableName;
    efi_status(EFIAPI* SetVariable)(const char16_t* name, const efi_guid* vendor, u32 attributes, usize size,
                                    const void* data);
};
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 88);

struct EFI_CONFIGURATION_TABLE {
    efi_guid VendorGuid;
    void* VendorTable;
};
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 24);

constexpr u64 EFI_SYSTEM_TABLE_SIGNATURE = signature("IBI SYST");

struct EFI_SYSTEM_TABLE {
    EFI_TABLE_HEADER Hdr;
    const char16_t* FirmwareVendor;
    u32 FirmwareRevision;
    efi_handle ConsoleInHandle;
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
    efi_handle ConsoleOutHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
    efi_handle StandardErrorHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
    EFI_RUNTIME_SERVICES* RuntimeServices;
    EFI_BOOT_SERVICES* BootServices;
    usize NumberOfTableEntries;
    EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
static_assert(sizeof(EFI_SYSTEM_TABLE) == 120);

}  // namespace quern
