// Owners of what the firmware lends us. An owner starts empty, is filled by a routine that returns a status, and gives
// back what it holds at the end of its scope, unless that was handed to the kernel.
#pragma once

#include "firmware-stub/firmware.h"
#include "firmware-stub/uefi/files.h"

namespace quern {

template <typename T, auto give_back>
class owned {
public:
    owned() = default;
    explicit owned(T* object) : object_(object) {}
    ~owned() { reset(); }
    owned(const owned&) = delete;
    owned& operator=(const owned&) = delete;

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }

    void reset(T* object = nullptr) {
        if (object_) give_back(object_);
        object_ = object;
    }

    T* hand_to_kernel() {
        T* object = object_;
        object_ = nullptr;
        return object;
    }

private:
    T* object_ = nullptr;
};

inline void free_pool(void* buffer) { ignore(boot_services().FreePool(buffer)); }
inline void close_file(EFI_FILE_PROTOCOL* file) { ignore(file->Close(file)); }
inline void close_event(efi_event event) { ignore(boot_services().CloseEvent(event)); }

template <typename T>
using owned_pool = owned<T, free_pool>;
using owned_file = owned<EFI_FILE_PROTOCOL, close_file>;
using owned_event = owned<opaque_event, close_event>;

// The memory is not cleared.
template <typename T>
efi_status allocate_pool(EFI_MEMORY_TYPE type, usize size, owned_pool<T>& buffer) {
    void* memory;
    if (auto status = boot_services().AllocatePool(type, size, &memory); failed(status)) return status;
    buffer.reset(static_cast<T*>(memory));
    return EFI_SUCCESS;
}

}  // namespace quern
