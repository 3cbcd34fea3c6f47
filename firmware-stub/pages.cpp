#include "firmware-stub/pages.h"

#include "firmware-stub/memory_map.h"

namespace quern {
namespace {

efi_status allocate_pages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, u64 size, u64 address, owned_pages& pages) {
    if (auto status = boot_services().AllocatePages(how, type, pages_for(size), &address); failed(status)) {
        return status;
    }
    pages.reset(address, size);
    return EFI_SUCCESS;
}

// A slot is an aligned address at which the allocation fits.
struct slot_rule {
    u64 size;
    u64 alignment;
    u64 minimum;
    u64 maximum;
    u64 required_attributes;

    u64 first_in(const EFI_MEMORY_DESCRIPTOR& range) const {
        return align_up(max(range.PhysicalStart, minimum), alignment);
    }

    u64 count_in(const EFI_MEMORY_DESCRIPTOR& range) const {
        if (range.Type != EfiConventionalMemory) return 0;
        if ((range.Attribute & (required_attributes | EFI_MEMORY_HOT_PLUGGABLE)) != required_attributes) return 0;
        const u64 last_byte = min(range.end() - 1, maximum);
        if (last_byte < size) return 0;
        const u64 first = first_in(range);
        const u64 last = align_down(last_byte - size + 1, alignment);
        return last < first ? 0 : (last - first) / alignment + 1;
    }

    u64 count_in(const memory_map_snapshot& map) const {
        u64 total = 0;
        for (u32 i = 0; i < map.count(); ++i) total += count_in(map.descriptor(i));
        return total;
    }
};

// total * fraction / 2^32, half by half so that no product overflows.
u64 scale(u64 total, u32 fraction) {
    return u64{high_half(total)} * fraction + high_half(u64{low_half(total)} * fraction);
}

}  // namespace

void free_pages_rounded(u64 size, u64 address) {
    if (size != 0) ignore(boot_services().FreePages(address, pages_for(size)));
}

efi_status allocate_pages_below(u64 size, owned_pages& pages, u64 maximum) {
    // The last byte of a whole page. Without a limit the sum wraps, and the difference wraps back.
    const u64 limit = align_down(maximum + 1, PAGE_SIZE) - 1;
    return allocate_pages(AllocateMaxAddress, EfiLoaderData, size, limit, pages);
}

efi_status allocate_at_random_slot(u64 size, u64 alignment, owned_pages& pages, u32 random, EFI_MEMORY_TYPE type,
                                   u64 minimum, u64 maximum) {
    owned_pool<memory_map_snapshot> map;
    if (auto status = get_memory_map_snapshot(map, /*install=*/false); failed(status)) return status;

    slot_rule slots = {
        .size = align_up(size, PAGE_SIZE),
        .alignment = max<u64>(alignment, PAGE_SIZE),
        .minimum = max<u64>(minimum, 1),  // address 0 would pass for a null pointer
        .maximum = maximum,
        .required_attributes = EFI_MEMORY_MORE_RELIABLE,
    };
    if (slots.count_in(*map) == 0) slots.required_attributes = 0;

    u64 index = scale(slots.count_in(*map), random);
    for (u32 i = 0; i < map->count(); ++i) {
        const EFI_MEMORY_DESCRIPTOR& range = map->descriptor(i);
        const u64 count = slots.count_in(range);
        if (index < count) {
            return allocate_pages(AllocateAddress, type, size, slots.first_in(range) + index * slots.alignment, pages);
        }
        index -= count;
    }
    return EFI_OUT_OF_RESOURCES;
}

}  // namespace quern
