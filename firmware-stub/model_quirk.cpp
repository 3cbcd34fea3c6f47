#include "firmware-stub/model_quirk.h"

#include "firmware-stub/firmware.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/smbios.h"
#include "firmware-stub/uefi/apple_set_os.h"
#include "lib/string.h"

namespace quern {
namespace {

constexpr char mac_model_list[][15] = {
    "MacBookPro11,3", "MacBookPro11,5", "MacBookPro13,3", "MacBookPro14,3",
    "MacBookPro15,1", "MacBookPro15,3", "MacBookPro16,1", "MacBookPro16,4",
};

const char* product_name() {
    const auto* system =
        reinterpret_cast<const smbios_system_information*>(smbios_find_record(SMBIOS_SYSTEM_INFORMATION));
    return system ? smbios_record_string(&system->Header, &system->ProductName) : nullptr;
}

bool is_listed_model() {
    static constexpr char16_t VENDOR[] = u"Apple";
    if (memcmp(system_table->FirmwareVendor, VENDOR, sizeof VENDOR) != 0) return false;
    const char* product = product_name();
    if (!product) return false;
    for (const char* model : mac_model_list) {
        if (strcmp(product, model) == 0) return true;
    }
    return false;
}

}  // namespace

void apple_set_os_quirk() {
    if (!is_listed_model()) return;
    const auto* set_os = find_protocol<apple_set_os>();
    if (!set_os) return;

    if (set_os->interface_version >= apple_set_os::WITH_OS_VENDOR && failed(set_os->set_os_vendor("Apple Inc."))) {
        stub_print(STUB_ERROR "Failed to set OS vendor via apple_set_os\n");
    }
    if (set_os->interface_version >= apple_set_os::WITH_OS_VERSION && failed(set_os->set_os_version("Mac OS X 10.9"))) {
        stub_print(STUB_ERROR "Failed to set OS version via apple_set_os\n");
    }
}

}  // namespace quern
