// A system table and its configuration tables, as a loader under 64-bit or 32-bit firmware would point to them.
#pragma once

#include "image/zero_page.h"
#include "lib/guid.h"
#include "tools/bytes.h"

namespace quern {

// It must be static: 32-bit firmware cannot point to the host's stack or heap.
class efi_tables {
public:
    struct entry {
        efi_guid guid;
        u64 address;
    };

    void offer(boot_params& zero_page, int bits, const std::vector<entry>& entries) {
        const usize word = static_cast<usize>(bits) / 8;
        u8* next = entries_;
        for (const auto& [guid, address] : entries) {
            store(next, guid);
            store(next + sizeof guid, address);
            next += sizeof guid + word;
        }
        u8* count = system_table_ + (bits == 64 ? 0x68 : 0x40);
        store(count, entries.size());
        store(count + word, address_of(entries_));
        zero_page.efi_info = {.efi_loader_signature = bits == 64 ? signature("EL64") : signature("EL32"),
                              .efi_systab = low_half(address_of(system_table_))};
    }

    u64 entries_address() const { return address_of(entries_); }
    void forget_entries() { store(system_table_ + 0x70, u64{0}); }

private:
    u8 system_table_[0x78];
    u8 entries_[0x100];
};

}  // namespace quern
