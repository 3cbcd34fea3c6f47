// Choosing without a branch: the decoder's only assembly.
#pragma once

#include "lib/types.h"

namespace quern::xz {

template <typename T>
struct choice {
    T& variable;
    T replacement;
};

// When left < right, gives both variables their replacements and returns -1; else returns 0.
//
// No processor can predict the bits of well-compressed data, and the compiler turns any two choices that share a
// condition back into a branch.
template <typename A = u32, typename B = u32>
inline i64 replace_if_below(u32 left, u32 right, choice<A> a, choice<B> b) {
    i64 mask;
    asm("cmp %[right], %[left]\n\t"
        "cmovb %[new_a], %[a]\n\t"
        "cmovb %[new_b], %[b]\n\t"
        "sbb %[mask], %[mask]"
        : [a] "+&r"(a.variable), [b] "+&r"(b.variable), [mask] "=r"(mask)
        : [left] "r"(left), [right] "ri"(right), [new_a] "r"(a.replacement), [new_b] "r"(b.replacement)
        : "cc");
    return mask;
}

}  // namespace quern::xz
