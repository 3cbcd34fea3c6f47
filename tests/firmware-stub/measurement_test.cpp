#include "firmware-stub/measurement.h"

#include "firmware-stub/event_log.h"
#include "firmware-stub/event_size.h"
#include "firmware-stub/kernel_tables.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

using namespace std::string_literals;

constexpr auto FORMAT_1 = EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2;
constexpr auto FORMAT_2 = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;

bytes words(std::initializer_list<u32> values) {
    bytes content;
    for (const u32 value : values) append(content, bytes_of(value));
    return content;
}

TEST(measurement, goes_to_the_tpm_or_else_to_the_guests_register) {
    fake_firmware firmware;
    const bytes data = noise(10);
    const auto measure = [&](measured_event event) {
        return log_tagged_measurement(address_of(data.data()), 10, event);
    };
    EXPECT_EQ(measure(INITRD_EVENT), EFI_UNSUPPORTED);

    const fake_measurer& guest = firmware.add_measurer(EFI_CC_MEASUREMENT_PROTOCOL_GUID);
    EXPECT_EQ(measure(INITRD_EVENT), EFI_SUCCESS);
    const fake_measurer& tpm = firmware.add_measurer(EFI_TCG2_PROTOCOL_GUID);
    EXPECT_EQ(measure(LOAD_OPTIONS_EVENT), EFI_SUCCESS);

    ASSERT_THAT(guest.measurements, SizeIs(1));
    EXPECT_EQ(guest.measurements[0].data, data);
    EXPECT_EQ(guest.measurements[0].record, joined({words({39, 14}), bytes{1, 0}, words({109, 6, 0x8f3b22ec, 13}),
                                                    bytes_of_text("Quern initrd\0"s)}));
    EXPECT_EQ(tpm.measurements.at(0).record, joined({words({52, 14}), bytes{1, 0}, words({9, 6, 0x8f3b22ed, 26}),
                                                     bytes_of_text("LOADED_IMAGE::LoadOptions\0"s)}));
    EXPECT_EQ(firmware.printed(), "");
}

// A format-2 log's first event, for the algorithms 4 with 20 bytes and 11 with 32; and an event that has both.
const bytes first_event = joined({words({0, 3}), bytes(20), words({37}), bytes_of_text("Spec ID Event03\0"s), bytes(8),
                                  words({2, 20 << 16 | 4, 32 << 16 | 11}), bytes(1)});

bytes event2(u32 type, u32 data_size) {
    return joined(
        {words({7, type, 2}), bytes{11, 0}, noise(32), bytes{4, 0}, noise(20), words({data_size}), noise(data_size)});
}

TEST(event_log, an_event_has_a_size_only_when_it_and_the_first_are_sound) {
    const auto size_of = [](const bytes& event, const bytes& first) {
        return event2_size(*reinterpret_cast<const TCG_PCR_EVENT2*>(event.data()),
                           *reinterpret_cast<const TCG_PCR_EVENT*>(first.data()));
    };
    EXPECT_EQ(size_of(event2(0, 5), first_event), 77);
    EXPECT_EQ(size_of(event2(1, 0), first_event), 72);
    EXPECT_EQ(size_of(event2(0, 0), first_event), 0);
    // The PCR, the type, the digest, the signature's terminator, the number of algorithms, and each algorithm.
    for (const usize offset : {0U, 4U, 27U, 47U, 56U, 60U, 64U}) {
        bytes first = first_event;
        first[offset] ^= 2;
        EXPECT_EQ(size_of(event2(1, 5), first), 0) << offset;
    }
    bytes miscounted = event2(1, 5);
    miscounted[8] = 1;
    EXPECT_EQ(size_of(miscounted, first_event), 0);
}

bytes installed_log(fake_firmware& firmware) {
    install_tpm_event_log_table();
    const u64 table = address_of(firmware.table<tpm_event_log_table>(TPM_EVENT_LOG_TABLE_GUID));
    return table != 0 ? bytes_at(table, firmware.allocations.at(table).size) : bytes();
}

bytes log_table(const bytes& log, u32 final_events_bytes, u8 format) {
    return joined({words({low_half(log.size()), final_events_bytes}), bytes_of(format), log, bytes(3)});
}

TEST(event_log, is_copied_with_the_size_of_the_final_events_so_far) {
    const bytes log = joined({first_event, event2(1, 5), event2(1, 9)});
    const struct {
        efi_guid protocol, final_events_table;
        u64 final_event_count;
        u32 final_events_bytes;
    } cases[] = {
        {EFI_TCG2_PROTOCOL_GUID, EFI_TCG2_FINAL_EVENTS_TABLE_GUID, 1, 73},
        {EFI_TCG2_PROTOCOL_GUID, EFI_TCG2_FINAL_EVENTS_TABLE_GUID, 9, 73 + 74},
        {EFI_TCG2_PROTOCOL_GUID, EFI_TCG2_FINAL_EVENTS_TABLE_GUID, 0x80000000, 0},
        {EFI_TCG2_PROTOCOL_GUID, EFI_CC_FINAL_EVENTS_TABLE_GUID, 2, 0},
        {EFI_CC_MEASUREMENT_PROTOCOL_GUID, EFI_CC_FINAL_EVENTS_TABLE_GUID, 2, 73 + 74},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        fake_firmware firmware;
        firmware.add_measurer(each.protocol).logs[FORMAT_2] = {joined({log, noise(50)}), first_event.size() + 77};
        bytes final_events =
            joined({bytes(8), bytes_of(each.final_event_count), event2(1, 1), event2(1, 2), event2(0, 0)});
        firmware.set_table(each.final_events_table, final_events.data());
        EXPECT_EQ(installed_log(firmware), log_table(log, each.final_events_bytes, 2));
    }
}

TEST(event_log, a_tpm_without_format_2_gives_format_1) {
    fake_firmware firmware;
    fake_measurer& tpm = firmware.add_measurer(EFI_TCG2_PROTOCOL_GUID);
    tpm.logs[FORMAT_2] = {};
    EXPECT_THAT(installed_log(firmware), IsEmpty());

    const bytes log = joined({bytes(32), words({1, 1}), noise(20), words({6}), noise(6)});
    tpm.logs[FORMAT_1] = {joined({log, noise(50)}), 32};
    EXPECT_EQ(installed_log(firmware), log_table(log, 0, 1));
    tpm.logs[FORMAT_1].last_entry.reset();
    EXPECT_EQ(installed_log(firmware), log_table({}, 0, 1));
}

}  // namespace
}  // namespace quern
