#include "firmware-stub/e820.h"

#include "firmware-stub/unaccepted_memory.h"

namespace quern {
namespace {

// A token 32 MiB, for a kernel that looks at the BIOS's figure before the E820 table.
constexpr u32 ALT_MEM_KIB = 0x8000;

address_range_type range_type_of(EFI_MEMORY_TYPE type) {
    switch (type) {
    case EfiLoaderCode:
    case EfiLoaderData:
    case EfiBootServicesCode:
    case EfiBootServicesData:
    case EfiConventionalMemory:
    case EfiUnacceptedMemoryType: return AddressRangeMemory;
    case EfiUnusableMemory: return AddressRangeUnusable;
    case EfiACPIReclaimMemory: return AddressRangeACPI;
    case EfiACPIMemoryNVS: return AddressRangeNVS;
    case EfiPersistentMemory: return AddressRangePersistentMemory;
    default: return AddressRangeReserved;
    }
}

bool continues(const e820_record& earlier, const e820_record& later) {
    return earlier.range_type == later.range_type && earlier.range_base + earlier.range_length == later.range_base;
}

// The zero page's table and the extension, as one list.
struct e820_list {
    boot_params& zero_page;
    setup_data_record* extension;
    u32 count;

    e820_record& operator[](u32 index) const {
        if (index < E820_TABLE_SLOTS) return zero_page.e820_table[index];
        return reinterpret_cast<e820_record*>(extension + 1)[index - E820_TABLE_SLOTS];
    }

    void publish() const {
        zero_page.e820_entries = low_byte(min<u32>(count, E820_TABLE_SLOTS));
        if (count <= E820_TABLE_SLOTS) return;
        *extension = {.type = SETUP_DATA_E820_EXTENSION, .len = (count - E820_TABLE_SLOTS) * u32{sizeof(e820_record)}};
        append_setup_data(zero_page, extension);
    }
};

const EFI_MEMORY_DESCRIPTOR& descriptor_in(const efi_info& info, u32 index) {
    const u64 map = join_halves(info.efi_memmap_hi, info.efi_memmap);
    return *at_address<EFI_MEMORY_DESCRIPTOR>(map + u64{index} * info.efi_memdesc_size);
}

}  // namespace

efi_status convert_to_e820(boot_params& zero_page, setup_data_record* extension, u32 capacity) {
    zero_page.alt_mem_k = ALT_MEM_KIB;
    const u32 descriptor_count = zero_page.efi_info.efi_memmap_size / zero_page.efi_info.efi_memdesc_size;

    e820_list list = {zero_page, extension, 0};
    for (u32 i = 0; i < descriptor_count; ++i) {
        const EFI_MEMORY_DESCRIPTOR& range = descriptor_in(zero_page.efi_info, i);
        if (range.Type >= EfiMaxMemoryType) continue;
        if (range.Type == EfiUnacceptedMemoryType) record_unaccepted_range(range.PhysicalStart, range.end());

        const e820_record record = {range.PhysicalStart, range.size(), range_type_of(range.Type)};
        if (list.count != 0 && continues(list[list.count - 1], record)) {
            list[list.count - 1].range_length += record.range_length;
        } else if (list.count == E820_TABLE_SLOTS && capacity < e820_extension_size(descriptor_count - i)) {
            return EFI_BUFFER_TOO_SMALL;
        } else {
            list[list.count++] = record;
        }
    }
    list.publish();
    return EFI_SUCCESS;
}

}  // namespace quern
