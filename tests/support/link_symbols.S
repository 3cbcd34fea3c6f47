// What the image's link script and assembly define, for the boot code on the host.
#include "image/layout.h"
#include "lib/x86.h"

.macro reserve name, size
    .globl \name
\name:
    .skip   \size
.endm

    .bss
    .balign PAGE_SIZE
reserve _head, PAGE_SIZE
reserve input_data, 0x100000
    .globl input_data_end
input_data_end:
reserve kernel_total_size, 8
reserve kernel_code_span, 8
reserve output_len, 4
reserve input_len, 4
reserve page_fault_entry_stub, 1
reserve nmi_entry_stub, 1
    .balign PAGE_SIZE
reserve boot_page_tables, (BOOT_PGT_SIZE + PAGE_SIZE)
