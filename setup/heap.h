// The heap between the setup's variables and its stack. Nothing is ever freed.
#pragma once

#include "lib/types.h"

namespace quern {

// The heap is empty until this gives it the memory up to the loader's heap_end_ptr, as far as the stack leaves it.
void open_heap(u16 heap_end_ptr);
void reset_heap();

bool heap_has_room(usize size);
// The caller has asked for the room. Blocks of even size follow each other without a gap.
void* heap_allocate(usize size);

template <typename T>
T* heap_allocate(usize count) {
    return static_cast<T*>(heap_allocate(count * sizeof(T)));
}

}  // namespace quern
