#include "firmware-stub/event_size.h"

#include "lib/arithmetic.h"

namespace quern {
namespace {

// The first event's data, or null when it is not that of a format-2 log.
const TCG_EfiSpecIdEvent* log_description(const TCG_PCR_EVENT& first) {
    static constexpr char SIGNATURE[] = "Spec ID Event03";
    if (first.PCRIndex != 0 || first.EventType != EV_NO_ACTION) return nullptr;
    for (const u8 byte : first.Digest) {
        if (byte != 0) return nullptr;
    }
    const auto* log = reinterpret_cast<const TCG_EfiSpecIdEvent*>(&first + 1);
    return memcmp(log->signature, SIGNATURE, sizeof SIGNATURE) == 0 && log->numberOfAlgorithms != 0 ? log : nullptr;
}

bool skip_digest(const u8*& cursor, const TCG_EfiSpecIdEvent& log) {
    const auto* digestSizes = reinterpret_cast<const TCG_EfiSpecIdEventAlgorithmSize*>(&log + 1);
    const auto algorithm = load<u16>(cursor);
    for (u32 i = 0; i < log.numberOfAlgorithms; ++i) {
        if (digestSizes[i].algorithmId != algorithm) continue;
        cursor += sizeof algorithm + digestSizes[i].digestSize;
        return true;
    }
    return false;
}

}  // namespace

u32 event2_size(const TCG_PCR_EVENT2& event, const TCG_PCR_EVENT& first) {
    const TCG_EfiSpecIdEvent* log = log_description(first);
    if (!log || event.DigestCount != log->numberOfAlgorithms) return 0;

    const auto* cursor = reinterpret_cast<const u8*>(&event + 1);
    for (u32 i = 0; i < event.DigestCount; ++i) {
        if (!skip_digest(cursor, *log)) return 0;
    }
    const auto data_size = load<u32>(cursor);
    if (data_size == 0 && event.EventType == 0) return 0;
    return low_half(address_of(cursor) + sizeof data_size + data_size - address_of(&event));
}

}  // namespace quern
