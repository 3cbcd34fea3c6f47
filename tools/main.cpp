// The program behind "./quern image".
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "lib/arithmetic.h"
#include "tools/files.h"
#include "tools/image_builder.h"

namespace quern {
namespace {

struct request {
    std::string kernel;
    std::string output;
    std::optional<std::string> version_text;
    std::string symbols;
};

std::time_t build_time() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch || *epoch == '\0') return std::time(nullptr);
    u32 seconds = 0;
    const auto [end, error] = std::from_chars(epoch, epoch + std::strlen(epoch), seconds);
    if (error != std::errc{} || *end != '\0') throw std::runtime_error("SOURCE_DATE_EPOCH is not a number of seconds");
    return seconds;
}

// It names no user and no host, so that the time is all that can differ between two builds.
std::string default_version_text() {
    const std::time_t time = build_time();
    char text[VERSION_TEXT_SIZE];
    std::strftime(text, sizeof text, "0.0.0 (quern@build) #1 x86-64 %a %b %e %T UTC %Y", std::gmtime(&time));
    return text;
}

// One line that rewrites itself, on a terminal and once the wait is long enough to notice.
class progress_line {
public:
    explicit progress_line(usize total) : total_(total) {}
    ~progress_line() {
        if (shown_) std::fputs("\r\033[K", stderr);
    }

    void show(usize done) {
        if (!isatty(STDERR_FILENO) || clock::now() < next_) return;
        std::fprintf(stderr, "\rcompressing the kernel: %zu%%", done * 100 / total_);
        shown_ = true;
        next_ = clock::now() + INTERVAL;
    }

private:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds INTERVAL{300};

    usize total_;
    clock::time_point next_ = clock::now() + INTERVAL;
    bool shown_ = false;
};

kernel_facts check_and_warn(const std::string& name, byte_view file) try {
    kernel_facts kernel = check_kernel(file);
    for (const std::string& warning : kernel.warnings) std::fprintf(stderr, "quern: warning: %s\n", warning.c_str());
    return kernel;
} catch (const std::runtime_error& refusal) {
    throw std::runtime_error(name + ": " + refusal.what());
}

boot_image build_with_progress(byte_view file, const kernel_facts& kernel, const std::string& version_text) {
    progress_line progress(file.size());
    return build_image(file, kernel, version_text, [&](usize done) { progress.show(done); });
}

void print_size(const char* label, u64 size, const std::string& remark) {
    const bool large = size >= MiB;
    std::printf("%-8s %10lu bytes %7.1f %s  %s\n", label, size, static_cast<double>(size) / (large ? MiB : KiB),
                large ? "MiB" : "KiB", remark.c_str());
}

void check_output(const std::string& kernel, const std::string& output) {
    if (is_same_file(kernel, output)) throw std::runtime_error(output + " is the kernel itself");
    check_writable(output);
}

void make_image(const request& wanted) {
    const bytes file = read_file(wanted.kernel);
    // Compressing can take minutes.
    check_output(wanted.kernel, wanted.output);
    if (!wanted.symbols.empty()) check_output(wanted.kernel, wanted.symbols);
    if (is_same_file(wanted.output, wanted.symbols)) {
        throw std::runtime_error(wanted.output + " cannot hold both the image and the symbols");
    }
    const bool stdout_is_taken =
        is_same_file("/dev/stdout", wanted.output) || is_same_file("/dev/stdout", wanted.symbols);

    const kernel_facts kernel = check_and_warn(wanted.kernel, file);
    const boot_image image =
        build_with_progress(file, kernel, wanted.version_text ? *wanted.version_text : default_version_text());
    if (!wanted.symbols.empty()) write_file(wanted.symbols, image.symbols);
    write_file(wanted.output, image.file);

    if (stdout_is_taken) return;
    print_size("kernel", kernel.file_size, wanted.kernel);
    print_size("payload", image.header.payload_length, "the kernel, compressed");
    print_size("image", image.file.size(), wanted.output);
    print_size("memory", image.header.init_size, "needed from the aligned load address");
}

}  // namespace
}  // namespace quern

int main(int argc, char** argv) try {
    // Left ignored by our parent, it would cost us the linker's exit status.
    std::signal(SIGCHLD, SIG_DFL);

    quern::request wanted;
    CLI::App app("Builds a boot image around an x86-64 kernel.", "./quern image");
    app.add_option("KERNEL.elf", wanted.kernel, "The kernel, linked as demo/kernel.ld shows")->required();
    app.add_option("-o,--output", wanted.output, "The image to write")->required()->type_name("FILE");
    app.add_option("--version-text", wanted.version_text, "What boot loaders show as the kernel's version");
    app.add_option("--symbols", wanted.symbols, "Also write the boot code's symbols, for a debugger")
        ->type_name("FILE");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        return app.exit(help);
    }
    quern::make_image(wanted);
    return EXIT_SUCCESS;
} catch (const std::exception& error) {
    std::fprintf(stderr, "quern: %s\n", error.what());
    return EXIT_FAILURE;
}
