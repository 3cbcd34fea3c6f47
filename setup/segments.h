// Memory beyond the setup segment. CS, DS, ES and SS all hold that segment, so a pointer is an offset in it; the rest
// of the first megabyte is reached through FS, which is anyone's to change.
#pragma once

#include "lib/pc.h"

namespace quern {

struct far_pointer {
    u16 offset;
    u16 segment;
};
static_assert(sizeof(far_pointer) == 4);

inline u16 setup_segment() {
    u16 segment;
    asm("mov %%ds, %0" : "=r"(segment));
    return segment;
}

inline u16 read_fs() {
    u16 segment;
    asm volatile("mov %%fs, %0" : "=r"(segment));
    return segment;
}

inline u16 read_gs() {
    u16 segment;
    asm volatile("mov %%gs, %0" : "=r"(segment));
    return segment;
}

inline void write_fs(u16 segment) { asm volatile("mov %0, %%fs" : : "r"(segment) : "memory"); }

inline uptr stack_pointer() {
    uptr offset;
    asm volatile("mov %%esp, %0" : "=r"(offset));
    return offset;
}

inline u16 offset_of(const void* object) { return static_cast<u16>(address_of(object)); }
constexpr u32 linear_address(u16 segment, u16 offset) { return segment * PARAGRAPH_SIZE + offset; }
inline u32 linear_address(const void* object) { return linear_address(setup_segment(), offset_of(object)); }

template <typename T>
T peek(far_pointer place) {
    write_fs(place.segment);
    T value;
    asm volatile("mov %%fs:%a1, %0" : "=q"(value) : "ir"(u32{place.offset}));
    return value;
}

template <typename T>
void poke(far_pointer place, T value) {
    write_fs(place.segment);
    asm volatile("mov %0, %%fs:%a1" : : "q"(value), "ir"(u32{place.offset}) : "memory");
}

// copy.S. The copies go forwards, whatever overlaps.
extern "C" {

void rm_memcpy(void* destination, const void* source, u16 count);
void rm_memset(void* destination, u8 byte, u16 count);

// The plain offset is one in the segment that FS holds.
void copy_from_seg(void* destination, u16 source, u16 count);
void copy_to_seg(u16 destination, const void* source, u16 count);
}

}  // namespace quern
