// Runs of bytes on the host.
#pragma once

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "lib/types.h"

namespace quern {

using bytes = std::vector<u8>;
using byte_view = std::span<const u8>;

// The view shows the record's own memory, in the host's byte order, and holds only as long as the
// record lives.
template <typename T>
byte_view bytes_of(const T& record) {
    return {reinterpret_cast<const u8*>(&record), sizeof record};
}

inline byte_view bytes_of_text(std::string_view text) {
    return {reinterpret_cast<const u8*>(text.data()), text.size()};
}

// Overwrites bytes that are there already.
inline void put(bytes& to, u64 offset, byte_view content) {
    // Comparing with the room left, rather than adding offset and size, keeps a huge offset from
    // wrapping round.
    if (offset > to.size() || content.size() > to.size() - offset) {
        throw std::out_of_range("a record lies outside its file");
    }
    std::copy(content.begin(), content.end(), to.data() + offset);
}

// `more` must not view `to` itself, because the insertion may move those bytes.
inline void append(bytes& to, byte_view more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace quern
