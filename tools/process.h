// Other programs, started without a shell.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quern {

using command_words = std::vector<std::string>;

// Outlives neither this object nor this program.
class child_process {
public:
    // It runs in `folder`, with no input, and with both of its outputs going to the file `log`.
    child_process(const command_words& command, const std::filesystem::path& folder, const std::filesystem::path& log);
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // The exit status, as a shell gives it. poll() has none while the program runs.
    std::optional<int> poll();
    int wait();

private:
    std::optional<int> collect(int options);

    pid_t pid_;
    std::optional<int> status_;
};

struct process_result {
    int status;
    std::string output;
};

process_result run_process(const command_words& command, const std::filesystem::path& folder = ".");

}  // namespace quern
