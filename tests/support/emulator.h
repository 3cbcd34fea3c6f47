// One run of QEMU, with a time limit. If the test fails, it shows the console and the command that repeats the run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tools/files.h"
#include "tools/process.h"

namespace quern {

class emulator {
public:
    emulator() = default;
    ~emulator();

    // QEMU runs in this folder, so arguments can name its files as they are named here.
    const scratch_folder& folder() const { return folder_; }

    // The machine is a q35 with "-cpu max" and 512 MiB, unless the arguments say otherwise.
    void start(const command_words& arguments);
    // Before its first instruction; run_to() and resume() take it further.
    void start_stopped(command_words arguments);

    // The first serial port's output so far, less the carriage returns.
    std::string console() const;

    // Each waits until it is so, and fails when the emulator or the time ends first.
    testing::AssertionResult shows(const std::string& text);
    testing::AssertionResult halts();     // for good: with interrupts off
    testing::AssertionResult finishes();  // the demo kernel's last line, and its exit status
    testing::AssertionResult eventually(const std::string& what, const std::function<bool()>& condition);

    // A command for QEMU's monitor, and its answer.
    std::string monitor(const std::string& command);
    bytes read_memory(u64 address, u64 size);

    // Stops the processor when it is about to execute the instruction at that address.
    void run_to(u64 address);
    void resume();

private:
    // One of QEMU's sockets, opened on first use.
    struct channel {
        const char* name;
        int socket = -1;
    };
    void open(channel& to);
    void send(channel& to, const std::string& text);
    std::string receive_until(channel& from, const std::string& ending);
    void tell_debugger(const std::string& packet);

    static constexpr std::chrono::seconds TIME_LIMIT{240};

    scratch_folder folder_;
    command_words command_;
    std::optional<child_process> process_;
    std::chrono::steady_clock::time_point deadline_;
    channel monitor_ = {"monitor.socket"};
    channel debugger_ = {"debugger.socket"};
};

}  // namespace quern
