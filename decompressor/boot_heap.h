// The decompressor's only dynamic memory: a bump allocator that starts afresh when its last allocation is released.
#pragma once

#include "lib/types.h"

namespace quern {

constexpr usize BOOT_HEAP_SIZE = 0x10000;
constexpr usize BOOT_HEAP_ALIGNMENT = 8;

extern u8 boot_heap_area[BOOT_HEAP_SIZE];

// A second call changes nothing.
void boot_heap_setup();

// Null when there is no room; every later request then fails too, until the heap starts afresh.
void* boot_heap_alloc(i32 size);
void boot_heap_release(void* memory);

}  // namespace quern
