// Times the image's own decoder, object code and all, against liblzma on one payload.
#include <lzma.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "lib/arithmetic.h"
#include "lib/diagnostics.h"
#include "tools/files.h"
#include "tools/payload.h"
#include "xz/allocator.h"
#include "xz/xz.h"

namespace quern {

void* xz::allocate(usize size) { return std::malloc(size); }
void xz::release(void* memory) { std::free(memory); }
void warn_message(const char* message) { std::fprintf(stderr, "%s\n", message); }

namespace {

constexpr usize DEFAULT_SAMPLE_SIZE = 25 * MiB;
constexpr usize PAIRS = 15;

bool decode_with_ours(byte_view payload, bytes& output) {
    xz::init_crc32_table();
    xz::decoder* decoder = xz::create_decoder();
    if (!decoder) return false;
    xz::buffers io = {.in = payload.data(), .in_size = payload.size(), .out = output.data(), .out_size = output.size()};
    const xz::result result = xz::run_decoder(decoder, io);
    xz::release_decoder(decoder);
    return result == xz::result::stream_end && io.out_position == output.size();
}

// The stream lives on from run to run, and with it liblzma's dictionary: fresh pages would be counted against it.
class liblzma_decoder {
public:
    ~liblzma_decoder() { lzma_end(&stream_); }

    bool operator()(byte_view payload, bytes& output) {
        if (lzma_stream_decoder(&stream_, UINT64_MAX, 0) != LZMA_OK) return false;
        stream_.next_in = payload.data();
        stream_.avail_in = payload.size();
        stream_.next_out = output.data();
        stream_.avail_out = output.size();
        return lzma_code(&stream_, LZMA_FINISH) == LZMA_STREAM_END && stream_.avail_out == 0;
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

class race {
public:
    explicit race(const bytes& file) : file_(file), payload_(pack_payload(file)), output_(file.size()) {}

    usize payload_size() const { return payload_.size(); }

    double seconds_of(const std::string& name, auto& decode) {
        std::ranges::fill(output_, 0);
        const auto start = std::chrono::steady_clock::now();
        const bool finished = decode(payload_, output_);
        const std::chrono::duration<double> time = std::chrono::steady_clock::now() - start;
        if (!finished || output_ != file_) throw std::runtime_error(name + " did not give the file back");
        return time.count();
    }

private:
    const bytes& file_;
    bytes payload_;
    bytes output_;
};

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

void compare_decoders(const bytes& file) {
    std::printf("packing %zu bytes\n", file.size());
    std::fflush(stdout);
    race track(file);
    std::printf("decoding %zu bytes, %zu times each\n", track.payload_size(), PAIRS);

    liblzma_decoder decode_with_liblzma;
    std::vector<double> ours, theirs, ratios;
    for (usize pair = 0; pair <= PAIRS; ++pair) {
        const double our_time = track.seconds_of("our decoder", decode_with_ours);
        const double their_time = track.seconds_of("liblzma", decode_with_liblzma);
        if (pair == 0) continue;  // it warms the buffers
        ours.push_back(our_time);
        theirs.push_back(their_time);
        ratios.push_back(our_time / their_time);
    }

    const double size = static_cast<double>(file.size()) / MiB;
    std::printf("our decoder: %.1f MiB/s\n", size / median(ours));
    std::printf("liblzma %s: %.1f MiB/s\n", lzma_version_string(), size / median(theirs));
    std::printf("time against liblzma: %.2f\n", median(ratios));
}

bytes read_sample(int argc, char** argv) {
    if (argc > 2) throw std::runtime_error("usage: ./quern bench [FILE]");
    bytes file = read_file(argc == 2 ? argv[1] : DEFAULT_SAMPLE);
    if (argc < 2) file.resize(min(file.size(), DEFAULT_SAMPLE_SIZE));
    if (file.empty()) throw std::runtime_error("an empty file takes no time to decode");
    return file;
}

}  // namespace
}  // namespace quern

int main(int argc, char** argv) try {
    quern::compare_decoders(quern::read_sample(argc, argv));
    return EXIT_SUCCESS;
} catch (const std::exception& error) {
    std::fprintf(stderr, "quern: %s\n", error.what());
    return EXIT_FAILURE;
}
