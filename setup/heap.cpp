#include "setup/heap.h"

#include "image/layout.h"
#include "lib/arithmetic.h"
#include "setup/segments.h"

namespace quern {

extern "C" u8 setup_variables_end[];

namespace {

constexpr usize HEAP_ALIGNMENT = 2;

u8* setup_heap_ptr = setup_variables_end;
u8* setup_heap_end = setup_variables_end;

}  // namespace

void open_heap(u16 heap_end_ptr) {
    // The header counts from the end of the boot sector.
    setup_heap_end = at_address(min<uptr>(heap_end_ptr + SECTOR_SIZE, stack_pointer() - SETUP_STACK_SIZE));
}

void reset_heap() { setup_heap_ptr = setup_variables_end; }

// Signed, because a loader that is short of memory may put the end below the start.
bool heap_has_room(usize size) { return setup_heap_end - setup_heap_ptr >= static_cast<ptrdiff_t>(size); }

void* heap_allocate(usize size) {
    u8* const block = at_address(low_half(align_up(address_of(setup_heap_ptr), HEAP_ALIGNMENT)));
    setup_heap_ptr = block + size;
    return block;
}

}  // namespace quern
