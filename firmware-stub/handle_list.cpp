#include "firmware-stub/handle_list.h"

namespace quern {

efi_status query_handle_bytes(const efi_guid& protocol, usize& handle_bytes) {
    handle_bytes = 0;
    return boot_services().LocateHandle(ByProtocol, &protocol, nullptr, &handle_bytes, nullptr);
}

efi_status handle_list::allocate(usize handle_bytes) {
    room_ = handle_bytes;
    return allocate_pool(EfiLoaderData, handle_bytes, handles_);
}

efi_status handle_list::locate(const efi_guid& protocol) {
    usize size = room_;
    const efi_status status = boot_services().LocateHandle(ByProtocol, &protocol, nullptr, &size, handles_.get());
    if (!failed(status)) count_ = size / sizeof(void*);
    return status;
}

}  // namespace quern
