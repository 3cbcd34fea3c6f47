// 16-bit code that calls what the setup offers and no boot uses, which the setup's own link therefore drops. The rules
// are tested with lib/; here the routines must link, and get right what depends on the width of a word.
#include "lib/x86.h"
#include "setup/cpu_check.h"
#include "setup/library.h"
#include "setup/segments.h"

#define CHECK(condition) \
    if (!(condition)) return __LINE__

namespace quern {

extern "C" int first_failing_line() {
    char text[] = "abcdefghi";
    rm_memset(text + 1, '-', 7);
    CHECK(rm_strcmp(text, "a-------i") == 0);
    rm_memcpy(text, "0123456789", 6);
    CHECK(rm_memcmp(text, "012345--i", sizeof text) == 0 && rm_bcmp(text, "1", 1) == 1);
    CHECK(rm_strlen(text) == 9 && rm_strnlen(text, 2) == 2 && rm_strncmp(text, "02", 2) == -1);
    CHECK(rm_strstr(text, "45") == text + 4 && rm_strchr(text, '-') == text + 6);

    CHECK(isxdigit('F') && !isxdigit('G') && rm_decimal_to_uint("4294967297") == 1);
    CHECK(rm_string_to_u64("0x123456789abcdef0", nullptr, DETECT_BASE) == 0x123456789abcdef0);
    CHECK(rm_string_to_s64("-0x100000005", nullptr, DETECT_BASE) == -5);

    u64 wide = 0;
    CHECK(rm_parse_u64_strict("18446744073709551615", 10, &wide) == 0 && wide == UINT64_MAX);
    CHECK(rm_parse_u64_strict("18446744073709551616", 10, &wide) == ERROR_RANGE);
    unsigned long narrow = 0;
    CHECK(rm_parse_ulong_strict("4294967295", 10, &narrow) == 0 && narrow == UINT32_MAX);
    CHECK(rm_parse_ulong_strict("4294967296", 10, &narrow) == ERROR_RANGE && narrow == UINT32_MAX);

    u32 eax, ebx, ecx, edx;
    rm_cpuid_query(CPUID_VENDOR, 0, &eax, &ebx, &ecx, &edx);
    CHECK(eax == CPUID_FEATURES && ebx == signature("Genu") && edx == signature("ineI") && ecx == signature("ntel"));
    CHECK(assess_cpu_features(nullptr, nullptr, nullptr) == 0);
    CHECK(rm_serial_port_table[1] == 0x2f8);
    return 0;
}

}  // namespace quern
