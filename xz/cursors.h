// How far the input has been read and the output written.
//
// Both count what is left and know no end address: the size of an unbounded output would wrap any address around.
#pragma once

#include "lib/types.h"

namespace quern::xz {

// Reading past the end gives zeros and is remembered, so a row of fields needs one test behind it.
class reader {
public:
    reader(const u8* first, usize size) : next_(first), left_(size) {}

    const u8* next() const { return next_; }
    usize left() const { return left_; }
    bool failed() const { return failed_; }

    // Null when there are not that many.
    const u8* take(usize size) {
        if (size > left_) {
            failed_ = true;
            return nullptr;
        }
        left_ -= size;
        next_ += size;
        return next_ - size;
    }

    template <typename T = u8>
    T read() {
        const u8* field = take(sizeof(T));
        return field ? load<T>(field) : T{};
    }

    // Seven bits a byte, the low ones first. Only the shortest form of a number is valid.
    u64 read_number() {
        u64 value = 0;
        for (u32 shift = 0; shift < NUMBER_BITS; shift += DIGIT_BITS) {
            const u64 byte = read();
            if (byte == 0 && shift > 0) break;
            value |= (byte & ~MORE_DIGITS) << shift;
            if (!(byte & MORE_DIGITS)) return value;
        }
        failed_ = true;
        return 0;
    }

    // Skips to a multiple of four bytes behind `start`. False unless it finds zeros.
    bool skip_padding(const u8* start) {
        while (static_cast<usize>(next_ - start) % sizeof(u32) != 0) {
            if (read() != 0 || failed_) return false;
        }
        return true;
    }

private:
    static constexpr u32 NUMBER_BITS = 63;
    static constexpr u32 DIGIT_BITS = 7;
    static constexpr u64 MORE_DIGITS = 1 << DIGIT_BITS;

    const u8* next_;
    usize left_;
    bool failed_ = false;
};

class writer {
public:
    writer(u8* first, usize size) : next_(first), left_(size) {}

    u8* next() const { return next_; }

    // Null when there is no room for that many.
    u8* take(usize size) {
        if (size > left_) return nullptr;
        left_ -= size;
        next_ += size;
        return next_ - size;
    }

private:
    u8* next_;
    usize left_;
};

}  // namespace quern::xz
