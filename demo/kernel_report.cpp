#include "decompressor/page_tables.h"
#include "demo/checksum.h"
#include "demo/console.h"
#include "demo/report.h"
#include "lib/machine.h"

namespace quern::demo {

// From kernel.ld.
extern "C" const u8 kernel_start[], kernel_code_end[], kernel_data[], kernel_data_end[], kernel_end[];

namespace {

u32 checksum_between(const u8* start, const u8* end) { return checksum(start, address_of(end) - address_of(start)); }

bool is_page_mapped(u64 address) {
    static constexpr table_level levels[] = {table_level::top, table_level::third, table_level::second,
                                             table_level::first};
    u64 entry = read_cr3();
    for (const table_level level : levels) {
        entry = entry_for(table_behind(entry), level, address);
        if (!(entry & PTE_PRESENT)) return false;
        if (entry & PTE_LARGE) break;
    }
    return true;
}

}  // namespace

bool is_mapped(u64 address, u64 size) {
    for (u64 page = align_down(address, PAGE_SIZE); page < address + size; page += PAGE_SIZE) {
        if (!is_page_mapped(page)) return false;
    }
    return true;
}

void report_kernel() {
    print("kernel: %lu bytes at %#lx, code checksum %08x, data checksum %08x\n",
          address_of(kernel_end) - address_of(kernel_start), address_of(kernel_start),
          checksum_between(kernel_start, kernel_code_end), checksum_between(kernel_data, kernel_data_end));
}

void report_processor(u64 stack_pointer, u64 flags) {
    u16 cs, ds, ss, task;
    descriptor_table_pointer gdt, idt;
    asm("mov %%cs, %0; mov %%ds, %1; mov %%ss, %2; str %3" : "=r"(cs), "=r"(ds), "=r"(ss), "=r"(task));
    asm("sgdt %0; sidt %1" : "=m"(gdt), "=m"(idt));

    print("processor: %d-level paging, interrupts %s, direction %s\n", read_cr4() & CR4_LA57 ? 5 : 4,
          flags & EFLAGS_IF ? "on" : "off", flags & EFLAGS_DF ? "down" : "up");
    print("  cs %#x, ds %#x, ss %#x, tr %#x, rsp %#lx\n", cs, ds, ss, task, stack_pointer);
    print("  cr0 %#lx, cr3 %#lx, cr4 %#lx\n", read_cr0(), read_cr3(), read_cr4());
    print("  gdt at %#lx with limit %#x, idt at %#lx with limit %#x\n", gdt.base, gdt.limit, idt.base, idt.limit);
}

}  // namespace quern::demo
