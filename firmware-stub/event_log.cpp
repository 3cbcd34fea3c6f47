#include "firmware-stub/event_log.h"

#include "firmware-stub/event_size.h"
#include "firmware-stub/kernel_tables.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/owned.h"

namespace quern {
namespace {

struct event_log {
    EFI_TCG2_EVENT_LOG_FORMAT format;
    u64 location;
    u64 last_entry;  // 0: the log is empty
    const EFI_TCG2_FINAL_EVENTS_TABLE* final_events;

    u32 size_of_event2_at(u64 address) const {
        return event2_size(*at_address<TCG_PCR_EVENT2>(address), *at_address<TCG_PCR_EVENT>(location));
    }
};

bool fetch_log(measurement_services& services, EFI_TCG2_EVENT_LOG_FORMAT format, event_log& log) {
    log = {.format = format};
    bool truncated;
    return !failed(services.GetEventLog(&services, format, &log.location, &log.last_entry, &truncated)) &&
           log.location != 0;
}

bool fetch_format2_log(measurement_services& services, const efi_guid& final_events, event_log& log) {
    if (!fetch_log(services, EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, log)) return false;
    log.final_events = static_cast<const EFI_TCG2_FINAL_EVENTS_TABLE*>(find_config_table(final_events));
    return true;
}

bool find_log(event_log& log) {
    if (auto* tpm = find_protocol<EFI_TCG2_PROTOCOL>()) {
        return fetch_format2_log(*tpm, EFI_TCG2_FINAL_EVENTS_TABLE_GUID, log) ||
               fetch_log(*tpm, EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2, log);
    }
    auto* guest = find_protocol<EFI_CC_MEASUREMENT_PROTOCOL>();
    return guest && fetch_format2_log(*guest, EFI_CC_FINAL_EVENTS_TABLE_GUID, log);
}

u64 log_size(const event_log& log) {
    if (log.last_entry == 0) return 0;
    const u64 before_last = log.last_entry - log.location;
    if (log.format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2) return before_last + log.size_of_event2_at(log.last_entry);
    return before_last + sizeof(TCG_PCR_EVENT) + at_address<TCG_PCR_EVENT>(log.last_entry)->EventSize;
}

u32 final_events_size(const event_log& log) {
    if (!log.final_events) return 0;
    u32 total = 0;
    for (auto left = static_cast<i32>(log.final_events->NumberOfEvents); left > 0; --left) {
        const u32 size = log.size_of_event2_at(address_of(log.final_events + 1) + total);
        if (size == 0) break;
        total += size;
    }
    return total;
}

}  // namespace

void install_tpm_event_log_table() {
    event_log log;
    if (!find_log(log)) return;
    const u64 size = log_size(log);
    const u32 final_events_bytes = final_events_size(log);

    owned_pool<tpm_event_log_table> table;
    if (failed(allocate_pool(EfiACPIReclaimMemory, sizeof(tpm_event_log_table) + size, table))) {
        stub_print(STUB_ERROR "Unable to allocate memory for event log\n");
        return;
    }
    memset(table.get(), 0, sizeof(tpm_event_log_table) + size);
    table->log_bytes = low_half(size);
    table->final_events_bytes = final_events_bytes;
    table->log_format = low_byte(log.format);
    memcpy(table->log(), at_address(log.location), size);
    if (!failed(install_config_table(TPM_EVENT_LOG_TABLE_GUID, table.get()))) table.hand_to_kernel();
}

}  // namespace quern
