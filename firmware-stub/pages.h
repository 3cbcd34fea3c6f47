// Whole pages from the firmware. Sizes are in bytes, and rounded up.
#pragma once

#include "firmware-stub/uefi/memory.h"
#include "lib/arithmetic.h"

namespace quern {

constexpr u64 NO_ADDRESS_LIMIT = UINT64_MAX;

constexpr u64 pages_for(u64 size) { return divide_rounding_up(size, PAGE_SIZE); }

void free_pages_rounded(u64 size, u64 address);

// An owner like those of owned.h. It keeps the size, because the firmware wants to be told it again.
class owned_pages {
public:
    owned_pages() = default;
    ~owned_pages() { reset(); }
    owned_pages(const owned_pages&) = delete;
    owned_pages& operator=(const owned_pages&) = delete;

    u64 address() const { return address_; }

    void reset(u64 address = 0, u64 size = 0) {
        free_pages_rounded(size_, address_);
        address_ = address;
        size_ = size;
    }

    void take_from(owned_pages& other) {
        reset(other.address_, other.size_);
        other.size_ = 0;
    }

    u64 hand_to_kernel() {
        size_ = 0;
        return address_;
    }

private:
    u64 address_ = 0;
    u64 size_ = 0;
};

// EfiLoaderData with no byte above the maximum.
efi_status allocate_pages_below(u64 size, owned_pages& pages, u64 maximum);

// Counts the aligned places in free memory between the two addresses, and takes the one that `random`, a fraction of
// 2^32, points at. Mirrored memory comes before all other; memory that can be unplugged is never taken.
efi_status allocate_at_random_slot(u64 size, u64 alignment, owned_pages& pages, u32 random, EFI_MEMORY_TYPE type,
                                   u64 minimum, u64 maximum);

}  // namespace quern
