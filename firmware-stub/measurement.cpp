#include "firmware-stub/measurement.h"

#include "firmware-stub/messages.h"
#include "firmware-stub/owned.h"
#include "firmware-stub/uefi/tcg.h"

namespace quern {
namespace {

struct event_description {
    u32 pcr;
    u32 tagged_event_id;
    u32 description_bytes;  // with the terminator
    char description[52];
};
static_assert(sizeof(event_description) == 64);

#define WITH_SIZE(text) sizeof(text), text
constexpr event_description measured_event_table[] = {
    {9, 0x8f3b22ec, WITH_SIZE("Quern initrd")},
    {9, 0x8f3b22ed, WITH_SIZE("LOADED_IMAGE::LoadOptions")},
};
#undef WITH_SIZE

// The description follows.
struct [[gnu::packed]] tagged_event_record {
    EFI_TCG2_EVENT event;
    TCG_PCClientTaggedEvent tag;
};
static_assert(sizeof(tagged_event_record) == 26);

efi_status extend(measurement_services& services, u32 register_index, const event_description& entry, u64 address,
                  u64 size) {
    const u32 record_size = sizeof(tagged_event_record) + entry.description_bytes;
    owned_pool<tagged_event_record> record;
    if (auto status = allocate_pool(EfiLoaderData, record_size, record); failed(status)) return status;
    record->event = {.Size = record_size,
                     .Header = {.HeaderSize = sizeof(EFI_TCG2_EVENT_HEADER),
                                .HeaderVersion = EFI_TCG2_EVENT_HEADER_VERSION,
                                .PCRIndex = register_index,
                                .EventType = EV_EVENT_TAG}};
    record->tag = {.taggedEventID = entry.tagged_event_id, .taggedEventDataSize = entry.description_bytes};
    memcpy(record.get() + 1, entry.description, entry.description_bytes);
    return services.HashLogExtendEvent(&services, /*flags=*/0, address, size, &record->event);
}

}  // namespace

efi_status log_tagged_measurement(u64 address, u64 size, measured_event index) {
    const event_description& entry = measured_event_table[index];
    efi_status status;
    if (auto* tpm = find_protocol<EFI_TCG2_PROTOCOL>()) {
        status = extend(*tpm, entry.pcr, entry, address, size);
    } else if (auto* guest = find_protocol<EFI_CC_MEASUREMENT_PROTOCOL>()) {
        u32 mr_index;
        status = guest->MapPcrToMrIndex(guest, entry.pcr, &mr_index);
        if (!failed(status)) status = extend(*guest, mr_index, entry, address, size);
    } else {
        return EFI_UNSUPPORTED;
    }
    if (failed(status)) stub_print(STUB_WARNING "Failed to measure data for event %d: 0x%lx\n", index, status);
    return status;
}

}  // namespace quern
