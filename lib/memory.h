// Copying, filling and comparing memory.
#pragma once

#include "lib/types.h"

namespace quern {

// Warns when the destination starts inside the source, and then copies as memmove does.
void* memcpy(void* destination, const void* source, usize size);
void* memmove(void* destination, const void* source, usize size);
void* memset(void* destination, int value, usize size);

// 0 when equal, else 1: there is no ordering.
int memcmp(const void* a, const void* b, usize size);
int bcmp(const void* a, const void* b, usize size);

}  // namespace quern
