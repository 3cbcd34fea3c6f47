#include "setup/memory_map.h"

#include "setup/bios.h"
#include "setup/segments.h"
#include "setup/zero_page.h"

namespace quern {
namespace {

constexpr bios_function QUERY_ADDRESS_MAP = in_ax(BIOS_SYSTEM, 0xe820);
constexpr bios_function GET_LARGE_MEMORY_SIZE = in_ax(BIOS_SYSTEM, 0xe801);
constexpr bios_function GET_EXTENDED_MEMORY_SIZE = in_ah(BIOS_SYSTEM, 0x88);

// "SMAP", read from the register's top byte down.
constexpr u32 ADDRESS_MAP_SIGNATURE = signature("PAMS");

constexpr u32 KIB_FROM_1_TO_16_MIB = 15 * MiB / KiB;
constexpr u32 KIB_PER_BLOCK = 64;

// One buffer for every call: a BIOS may write only the fields that differ from its last record.
e820_record e820_record_buffer;

u8 read_address_map(e820_record* table) {
    bios_request request;
    request.ecx = sizeof e820_record_buffer;
    request.edx = ADDRESS_MAP_SIGNATURE;
    request.di = offset_of(&e820_record_buffer);

    u8 count = 0;
    do {
        const bios_register_record answer = request.ask(QUERY_ADDRESS_MAP);
        // Some end the map with a failure, and not with a continuation value of 0.
        if (answer.carry_flag()) break;
        // A BIOS that loses track halfway cannot be trusted with the first half either.
        if (answer.eax != ADDRESS_MAP_SIGNATURE) return 0;
        table[count++] = e820_record_buffer;
        request.ebx = answer.ebx;
    } while (request.ebx != 0 && count < E820_TABLE_SLOTS);
    return count;
}

u32 kib_above_first_mib() {
    const bios_register_record answer = bios_request().ask(GET_LARGE_MEMORY_SIZE);
    if (answer.carry_flag()) return 0;

    // There are two pairs of registers for the answer, and not every BIOS fills both.
    const bool second_pair = answer.cx != 0 || answer.dx != 0;
    const u32 kib_below_16_mib = second_pair ? answer.cx : answer.ax;
    const u32 blocks_above = second_pair ? answer.dx : answer.bx;

    if (kib_below_16_mib > KIB_FROM_1_TO_16_MIB) return 0;
    // The figure stands for one unbroken range, so it ends at a hole below 16 MiB.
    if (kib_below_16_mib < KIB_FROM_1_TO_16_MIB) return kib_below_16_mib;
    return kib_below_16_mib + blocks_above * KIB_PER_BLOCK;
}

}  // namespace

void probe_memory_map() {
    setup_zero_page.e820_entries = read_address_map(setup_zero_page.e820_table);
    setup_zero_page.alt_mem_k = kib_above_first_mib();
    setup_zero_page.screen_info.ext_mem_k = bios_request().ask(GET_EXTENDED_MEMORY_SIZE).ax;
}

}  // namespace quern
