// Runs of bytes on the host.
#pragma once

#include <span>
#include <vector>

#include "lib/types.h"

namespace quern {

using bytes = std::vector<u8>;
using byte_view = std::span<const u8>;

template <typename T>
byte_view bytes_of(const T& record) {
    return {reinterpret_cast<const u8*>(&record), sizeof record};
}

inline void append(bytes& to, byte_view more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace quern
