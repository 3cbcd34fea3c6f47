// The tests' comparison with liblzma, as a libFuzzer target. It needs clang, and brings its own seeds:
//
//   cmake --preset fuzz && ninja -C build/fuzz xz_fuzz && build/fuzz/tests/xz/xz_fuzz -max_total_time=600
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/xz/comparison.h"
#include "tests/xz/streams.h"

using namespace quern;

extern "C" usize LLVMFuzzerMutate(u8* data, usize size, usize max_size);

// Chance alone would never get past the header, so now and then it starts afresh from a good stream.
extern "C" usize LLVMFuzzerCustomMutator(u8* data, usize size, usize max_size, unsigned seed) {
    constexpr unsigned MUTATIONS_PER_FRESH_START = 100;
    static const std::vector<bytes> streams = xz::small_streams();
    if (seed % MUTATIONS_PER_FRESH_START != 0) return LLVMFuzzerMutate(data, size, max_size);
    const bytes& stream = streams[seed / MUTATIONS_PER_FRESH_START % streams.size()];
    size = min(stream.size(), max_size);
    std::copy_n(stream.data(), size, data);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, usize size) {
    const std::string fault = xz::misbehaviour({data, size}, 2 * xz::SMALL_STREAM_ROOM);
    if (fault.empty()) return 0;
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
}
