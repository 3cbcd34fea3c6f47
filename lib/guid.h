// A GUID in the byte order of UEFI.
#pragma once

#include "lib/memory.h"

namespace quern {

// Firmware tables hold these at any alignment.
struct [[gnu::packed]] efi_guid {
    u32 data1;
    u16 data2;
    u16 data3;
    u8 data4[8];

    bool operator==(const efi_guid& other) const { return memcmp(this, &other, sizeof other) == 0; }
};
static_assert(sizeof(efi_guid) == 16);

// Lets a GUID stand in the source as it stands in the standards: "8868e871-e4f1-11d3-bc22-0080c73c8881"_guid.
consteval efi_guid operator""_guid(const char* text, usize) {
    const auto take = [&text](int digits) {
        if (*text == '-') ++text;
        u32 value = 0;
        for (; digits > 0; --digits, ++text) {
            value = value * 16 + static_cast<u32>(*text - (*text <= '9' ? '0' : 'a' - 10));
        }
        return value;
    };
    efi_guid guid = {take(8), static_cast<u16>(take(4)), static_cast<u16>(take(4)), {}};
    for (usize i = 0; i < sizeof guid.data4; ++i) guid.data4[i] = static_cast<u8>(take(2));
    return guid;
}

}  // namespace quern
