// What loaders may want to know and the setup header has no room for. Nothing in the image reads it.
#include "lib/types.h"

namespace quern {

struct kernel_info_record {
    u32 header;
    u32 size;
    u32 size_total;
    u32 setup_type_max;
};

constexpr u32 SETUP_DATA_INDIRECT = 0x80000000;
constexpr u32 HIGHEST_SETUP_DATA_TYPE = 9;

extern "C" const kernel_info_record kernel_info = {
    .header = signature("QToP"),
    .size = sizeof(kernel_info_record),
    .size_total = sizeof(kernel_info_record),
    .setup_type_max = SETUP_DATA_INDIRECT | HIGHEST_SETUP_DATA_TYPE,
};

}  // namespace quern
