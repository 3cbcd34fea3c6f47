// The routines of lib/ under their real-mode names. It is the source of the 64-bit code, compiled a second time.
#pragma once

#include "lib/cpu_features.h"
#include "lib/memory.h"
#include "lib/number.h"
#include "lib/serial_options.h"
#include "lib/string.h"

namespace quern {

inline constexpr auto& rm_memcmp = memcmp;
inline constexpr auto& rm_bcmp = bcmp;

inline constexpr auto& rm_strlen = strlen;
inline constexpr auto& rm_strnlen = strnlen;
inline constexpr auto& rm_strcmp = strcmp;
inline constexpr auto& rm_strncmp = strncmp;
inline constexpr auto& rm_strstr = strstr;
inline constexpr auto& rm_strchr = strchr;

inline constexpr auto& rm_string_to_u64 = string_to_u64;
inline constexpr auto& rm_decimal_to_uint = decimal_to_uint;
inline constexpr auto& rm_parse_u64_strict = parse_u64_strict;
inline constexpr auto& rm_parse_ulong_strict = parse_ulong_strict;

// As wide as a long is here.
inline i32 rm_string_to_s64(const char* text, const char** end, u32 base) {
    return static_cast<i32>(string_to_s64(text, end, base));
}

inline constexpr auto& rm_serial_port_table = serial_port_table;

inline constexpr auto& rm_pio_read8 = pio_read8;
inline constexpr auto& rm_pio_write8 = pio_write8;
inline constexpr auto& rm_pio_write16 = pio_write16;
inline constexpr auto& rm_eflags_bit_toggles = eflags_bit_toggles;
inline constexpr auto& rm_cpuid_query = cpuid_query;

}  // namespace quern
