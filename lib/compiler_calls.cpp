// The compiler copies and clears records by calling these plain C names, even in freestanding code.
#include "lib/memory.h"

extern "C" {

void* memcpy(void* destination, const void* source, size_t size) { return quern::memcpy(destination, source, size); }
void* memmove(void* destination, const void* source, size_t size) { return quern::memmove(destination, source, size); }
void* memset(void* destination, int value, size_t size) { return quern::memset(destination, value, size); }
}
