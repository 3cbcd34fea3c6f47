// The handles that have a protocol. Getting them takes three calls, and our callers each report other failures.
#pragma once

#include "firmware-stub/owned.h"

namespace quern {

// EFI_BUFFER_TOO_SMALL says that there are some.
efi_status query_handle_bytes(const efi_guid& protocol, usize& handle_bytes);

// Empty until both steps have succeeded.
class handle_list {
public:
    efi_status allocate(usize handle_bytes);
    efi_status locate(const efi_guid& protocol);

    const efi_handle* begin() const { return handles_.get(); }
    const efi_handle* end() const { return begin() + count_; }

private:
    owned_pool<efi_handle> handles_;
    usize room_ = 0;
    usize count_ = 0;
};

}  // namespace quern
