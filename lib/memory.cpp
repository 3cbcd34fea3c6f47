#include "lib/memory.h"

#include "lib/diagnostics.h"

namespace quern {
namespace {

bool starts_inside(const void* destination, const void* source, usize size) {
    return address_of(source) < address_of(destination) && address_of(destination) - address_of(source) < size;
}

void copy_forward(u8* to, const u8* from, usize size) {
    usize done = 0;
    for (; size - done >= sizeof(u64); done += sizeof(u64)) store(to + done, load<u64>(from + done));
    for (; done < size; ++done) to[done] = from[done];
}

void copy_backward(u8* to, const u8* from, usize size) {
    while (size-- > 0) to[size] = from[size];
}

}  // namespace

void* memcpy(void* destination, const void* source, usize size) {
    if (starts_inside(destination, source, size)) warn_message("Avoiding potentially unsafe overlapping memcpy()!");
    return memmove(destination, source, size);
}

void* memmove(void* destination, const void* source, usize size) {
    auto* to = static_cast<u8*>(destination);
    const auto* from = static_cast<const u8*>(source);
    if (starts_inside(to, from, size)) {
        copy_backward(to, from, size);
    } else {
        copy_forward(to, from, size);
    }
    return destination;
}

void* memset(void* destination, int value, usize size) {
    for (usize i = 0; i < size; ++i) static_cast<u8*>(destination)[i] = static_cast<u8>(value);
    return destination;
}

int memcmp(const void* a, const void* b, usize size) {
    for (usize i = 0; i < size; ++i) {
        if (static_cast<const u8*>(a)[i] != static_cast<const u8*>(b)[i]) return 1;
    }
    return 0;
}

int bcmp(const void* a, const void* b, usize size) { return memcmp(a, b, size); }

}  // namespace quern
