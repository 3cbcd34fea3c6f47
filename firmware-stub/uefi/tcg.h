// Measured boot: the protocols of the TPM and of confidential guests, and the records of their event logs.
#pragma once

#include "firmware-stub/uefi/base.h"

namespace quern {

enum EFI_TCG2_EVENT_LOG_FORMAT : u32 { EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2 };

constexpr u32 EV_NO_ACTION = 3;
constexpr u32 EV_EVENT_TAG = 6;

// An event of a format-1 log, and the first event of a format-2 log. Its data follows.
struct [[gnu::packed]] TCG_PCR_EVENT {
    u32 PCRIndex;
    u32 EventType;
    u8 Digest[20];
    u32 EventSize;
};
static_assert(sizeof(TCG_PCR_EVENT) == 32);

// The data of that first event. The digestSizes follow, one for each algorithm.
struct [[gnu::packed]] TCG_EfiSpecIdEvent {
    char signature[16];
    u8 platform_and_version[8];
    u32 numberOfAlgorithms;
};
static_assert(sizeof(TCG_EfiSpecIdEvent) == 28);

struct [[gnu::packed]] TCG_EfiSpecIdEventAlgorithmSize {
    u16 algorithmId;
    u16 digestSize;
};

// Every later event. The digests follow, each behind its u16 algorithm; then a u32 EventSize, and the data.
struct [[gnu::packed]] TCG_PCR_EVENT2 {
    u32 PCRIndex;
    u32 EventType;
    u32 DigestCount;
};
static_assert(sizeof(TCG_PCR_EVENT2) == 12);

// The data of an EV_EVENT_TAG event. The taggedEventData follows.
struct [[gnu::packed]] TCG_PCClientTaggedEvent {
    u32 taggedEventID;
    u32 taggedEventDataSize;
};

inline constexpr efi_guid EFI_TCG2_FINAL_EVENTS_TABLE_GUID = "1e2ed096-30e2-4254-bd89-863bbef82325"_guid;
inline constexpr efi_guid EFI_CC_FINAL_EVENTS_TABLE_GUID = "dd4a4648-2de7-4665-964d-21d9ef5fb446"_guid;

// Where the firmware also logs whatever is measured once the log has been fetched. The events follow.
struct EFI_TCG2_FINAL_EVENTS_TABLE {
    u64 Version;
    u64 NumberOfEvents;
};

constexpr u16 EFI_TCG2_EVENT_HEADER_VERSION = 1;

struct [[gnu::packed]] EFI_TCG2_EVENT_HEADER {
    u32 HeaderSize;
    u16 HeaderVersion;
    u32 PCRIndex;
    u32 EventType;
};
static_assert(sizeof(EFI_TCG2_EVENT_HEADER) == 14);

// An event to be logged; its data follows. An EFI_CC_EVENT is the same, with an MrIndex for the PCRIndex.
struct [[gnu::packed]] EFI_TCG2_EVENT {
    u32 Size;
    EFI_TCG2_EVENT_HEADER Header;
};

// Both protocols begin with these.
struct measurement_services {
    unused_service GetCapability;
    efi_status(EFIAPI* GetEventLog)(measurement_services* self, EFI_TCG2_EVENT_LOG_FORMAT format, u64* EventLogLocation,
                                    u64* EventLogLastEntry, bool* EventLogTruncated);
    efi_status(EFIAPI* HashLogExtendEvent)(measurement_services* self, u64 flags, u64 DataToHash, u64 DataToHashLen,
                                           const EFI_TCG2_EVENT* event);
};
static_assert(sizeof(measurement_services) == 24);

inline constexpr efi_guid EFI_TCG2_PROTOCOL_GUID = "607f766c-7455-42be-930b-e4d76db2720f"_guid;

struct EFI_TCG2_PROTOCOL : measurement_services {
    static constexpr efi_guid GUID = EFI_TCG2_PROTOCOL_GUID;
};

inline constexpr efi_guid EFI_CC_MEASUREMENT_PROTOCOL_GUID = "96751a3d-72f4-41a6-a794-ed5d0e67ae6b"_guid;

struct EFI_CC_MEASUREMENT_PROTOCOL : measurement_services {
    static constexpr efi_guid GUID = EFI_CC_MEASUREMENT_PROTOCOL_GUID;

    efi_status(EFIAPI* MapPcrToMrIndex)(EFI_CC_MEASUREMENT_PROTOCOL* self, u32 pcr, u32* mr_index);
};
static_assert(sizeof(EFI_CC_MEASUREMENT_PROTOCOL) == 32);

}  // namespace quern
