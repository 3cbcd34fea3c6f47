/*
 * Checks when apple_set_os_quirk talks to the firmware's set_os interface. The firmware vendor and
 * the SMBIOS product name must both match exactly, and the interface version then decides which
 * calls are made.
 */
#include "firmware-stub/model_quirk.h"

#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

TEST(model_quirk, only_the_listed_models_are_told_and_only_what_they_understand) {
    const std::string vendor = "set_os_vendor Apple Inc.", version = "set_os_version Mac OS X 10.9";
    const struct {
        const char16_t* firmware_vendor;
        std::vector<std::string> strings;
        // SMBIOS numbers its strings from 1. Here 0 finds the first string too, and 9, beyond the
        // last, finds none and so prevents the calls.
        u8 product_name;
        // Version 0 gets no call, 1 just the OS version, and 2 the vendor followed by the version.
        u64 interface_version;
        std::vector<std::string> calls;
    } cases[] = {
        {u"Apple", {"Apple Inc.", "MacBookPro11,3"}, 2, 2, {vendor, version}},
        {u"Apple", {"MacBookPro16,4"}, 0, 1, {version}},
        {u"Apple", {"MacBookPro16,4"}, 1, 0, {}},
        {u"Apple Inc.", {"MacBookPro11,3"}, 1, 2, {}},
        {u"Apple", {"MacBookPro11,4"}, 1, 2, {}},
        {u"Apple", {"MacBookPro11,30"}, 1, 2, {}},
        {u"Apple", {"MacBookPro11,3"}, 9, 2, {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        fake_firmware firmware;
        firmware.system.FirmwareVendor = each.firmware_vendor;
        firmware.add_smbios(each.strings, each.product_name);
        firmware.add_set_os(each.interface_version);
        apple_set_os_quirk();
        EXPECT_EQ(firmware.calls_to("set_os"), each.calls);
        EXPECT_EQ(firmware.printed(), "");
    }
}

}  // namespace
}  // namespace quern
