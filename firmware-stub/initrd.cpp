#include "firmware-stub/initrd.h"

#include "firmware-stub/file_loader.h"
#include "firmware-stub/measurement.h"
#include "firmware-stub/messages.h"
#include "firmware-stub/options.h"
#include "firmware-stub/owned.h"

namespace quern {
namespace {

constexpr struct [[gnu::packed]] {
    VENDOR_DEVICE_PATH vendor;
    EFI_DEVICE_PATH_PROTOCOL end;
} initrd_media_device_path = {
    .vendor = {{MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH)}, QUERN_EFI_INITRD_MEDIA_GUID},
    .end = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, sizeof(EFI_DEVICE_PATH_PROTOCOL)},
};
static_assert(sizeof initrd_media_device_path == 24);

constexpr char16_t INITRD_WORD[] = u"initrd=";

struct loaded_initrd {
    owned_pages pages;
    u64 length;
    bool present;
};

efi_status load_offered(EFI_LOAD_FILE2_PROTOCOL& source, const EFI_DEVICE_PATH_PROTOCOL* path, u64 limit,
                        loaded_initrd& initrd) {
    const auto load_into = [&](void* buffer) {
        return source.LoadFile(&source, path, /*boot_policy=*/false, &initrd.length, buffer);
    };
    if (load_into(nullptr) != EFI_BUFFER_TOO_SMALL) return EFI_LOAD_ERROR;
    if (auto status = allocate_pages_below(initrd.length, initrd.pages, limit); failed(status)) return status;
    if (failed(load_into(at_address(initrd.pages.address())))) return EFI_LOAD_ERROR;
    initrd.present = true;
    stub_print(STUB_INFO "Loaded initrd from QUERN_EFI_INITRD_MEDIA_GUID device path\n");

    if (initrd.length != 0 && !failed(log_tagged_measurement(initrd.pages.address(), initrd.length, INITRD_EVENT))) {
        stub_print(STUB_INFO "Measured initrd data into PCR 9\n");
    }
    return EFI_SUCCESS;
}

efi_status load_named(const EFI_LOADED_IMAGE_PROTOCOL& image, u64 soft_limit, u64 hard_limit, loaded_initrd& initrd) {
    const utf16_text word = {INITRD_WORD, sizeof INITRD_WORD - sizeof(char16_t)};
    const efi_status status =
        load_files_from_option(image, word, soft_limit, hard_limit, &initrd.pages, &initrd.length);
    // There is no file system to read from, or nothing to read.
    if (status == EFI_UNSUPPORTED || status == EFI_NOT_READY) return EFI_SUCCESS;
    if (failed(status)) return status;
    initrd.present = true;
    stub_print(STUB_INFO "Loaded initrd from command line option\n");
    return EFI_SUCCESS;
}

// Once an initrd is on offer it is that one or a failure: files would slip past the measurement.
efi_status load_initrd(const EFI_LOADED_IMAGE_PROTOCOL* image, u64 soft_limit, u64 hard_limit, loaded_initrd& initrd) {
    const EFI_DEVICE_PATH_PROTOCOL* path = &initrd_media_device_path.vendor.Header;
    EFI_LOAD_FILE2_PROTOCOL* source;
    const efi_status status = follow_device_path(path, source);
    if (status == EFI_NOT_FOUND) return image ? load_named(*image, soft_limit, hard_limit, initrd) : EFI_SUCCESS;
    return failed(status) ? status : load_offered(*source, path, hard_limit, initrd);
}

efi_status publish_initrd(loaded_initrd& initrd, const initrd_table** published) {
    owned_pool<initrd_table> table;
    if (auto status = allocate_pool(EfiLoaderData, sizeof(initrd_table), table); failed(status)) return status;
    *table = {.initrd_address = initrd.pages.address(), .initrd_length = initrd.length};

    if (auto status = install_config_table(QUERN_EFI_INITRD_MEDIA_GUID, table.get()); failed(status)) return status;
    if (published) *published = table.get();
    table.hand_to_kernel();
    initrd.pages.hand_to_kernel();
    return EFI_SUCCESS;
}

}  // namespace

efi_status obtain_initrd(const EFI_LOADED_IMAGE_PROTOCOL* image, u64 soft_limit, u64 hard_limit,
                         const initrd_table** table) {
    if (opt_noinitrd) return EFI_SUCCESS;
    loaded_initrd initrd = {};
    efi_status status = load_initrd(image, soft_limit, hard_limit, initrd);
    if (initrd.present) status = publish_initrd(initrd, table);
    if (failed(status)) stub_print(STUB_ERROR "Failed to load initrd: 0x%lx\n", status);
    return status;
}

}  // namespace quern
