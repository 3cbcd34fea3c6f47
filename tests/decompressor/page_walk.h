// Page tables read as the processor reads them.
#pragma once

#include "lib/types.h"

namespace quern {

// The entry that ends the walk for an address: a leaf, or the first that is not present.
inline u64 leaf_entry(u64 top_level_table, u64 address) {
    u64 entry = top_level_table;
    for (int shift = 39; shift >= 12; shift -= 9) {
        entry = at_address<u64>(entry & 0x000ffffffffff000)[(address >> shift) % 512];
        if ((entry & 0x81) != 0x01) break;
    }
    return entry;
}

inline bool is_identity_mapped(u64 top_level_table, u64 address) {
    return leaf_entry(top_level_table, address) == ((address & ~u64{0x1fffff}) | 0x1e3);
}

}  // namespace quern
