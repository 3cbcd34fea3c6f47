// The list of records that hangs from the header's setup_data, for what the zero page has no room for.
#pragma once

#include "image/zero_page.h"

namespace quern {

enum setup_data_type : u32 {
    SETUP_DATA_E820_EXTENSION = 1,
    SETUP_DATA_PCI_ROM = 3,
    SETUP_DATA_EFI = 4,
};

// `len` bytes of data follow.
struct [[gnu::packed]] setup_data_record {
    u64 next;
    setup_data_type type;
    u32 len;

    setup_data_record* successor() const { return at_address<setup_data_record>(next); }
};
static_assert(sizeof(setup_data_record) == 16);

inline setup_data_record* first_setup_data(const boot_params& zero_page) {
    return at_address<setup_data_record>(zero_page.hdr.setup_data);
}

}  // namespace quern
