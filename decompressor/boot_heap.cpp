#include "decompressor/boot_heap.h"

#include "lib/arithmetic.h"
#include "xz/allocator.h"

namespace quern {
namespace {

uptr boot_heap_base;
uptr boot_heap_limit;
uptr boot_heap_cursor;  // 0 stands for the base
i32 boot_heap_live_count;

}  // namespace

alignas(BOOT_HEAP_ALIGNMENT) u8 boot_heap_area[BOOT_HEAP_SIZE];

void boot_heap_setup() {
    boot_heap_base = address_of(boot_heap_area);
    boot_heap_limit = boot_heap_base + sizeof boot_heap_area;
}

void* boot_heap_alloc(i32 size) {
    if (size < 0) return nullptr;
    const uptr start = align_up(boot_heap_cursor != 0 ? boot_heap_cursor : boot_heap_base, BOOT_HEAP_ALIGNMENT);
    boot_heap_cursor = start + static_cast<uptr>(size);
    if (boot_heap_cursor >= boot_heap_limit) return nullptr;
    ++boot_heap_live_count;
    return at_address(start);
}

void boot_heap_release(void* /*memory*/) {
    if (--boot_heap_live_count == 0) boot_heap_cursor = boot_heap_base;
}

void* xz::allocate(usize size) { return boot_heap_alloc(static_cast<i32>(size)); }
void xz::release(void* memory) { boot_heap_release(memory); }

}  // namespace quern
