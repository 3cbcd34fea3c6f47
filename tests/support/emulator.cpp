/*
 * Runs QEMU as a child process in a scratch folder and lets a test wait for what it does. start()
 * builds the command and sets one deadline, which all later waits share, so it must come before
 * them. eventually() polls a condition until it holds, the process ends or the deadline passes,
 * and the other waits are built on it. The monitor and the debugger are Unix sockets in the same
 * folder, where answers are read up to a known ending.
 */
#include "tests/support/emulator.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <numeric>
#include <thread>

#include "lib/x86.h"
#include "tests/support/test_images.h"

namespace quern {
namespace {

// The isa-debug-exit device turns a written value v into the exit status (v << 1) | 1, so 33
// stands for a written 16.
constexpr int DEMO_EXIT_STATUS = 33;
constexpr char MONITOR_PROMPT[] = "(qemu) ";

std::string text_of(const std::filesystem::path& path) {
    // QEMU may not have created the file yet, and an empty text lets a wait go on polling.
    if (!std::filesystem::exists(path)) return {};
    const bytes content = read_file(path);
    std::string text(content.begin(), content.end());
    std::erase(text, '\r');
    return text;
}

// With wait=off QEMU starts without a client. The relative name works because QEMU runs in the
// scratch folder.
std::string listen_on(const char* name) { return "unix:" + std::string(name) + ",server=on,wait=off"; }

}  // namespace

emulator::~emulator() {
    for (const channel& each : {monitor_, debugger_}) {
        if (each.socket >= 0) close(each.socket);
    }
    // An exception that is still unwinding the test is not yet a failure to GoogleTest, so it is
    // looked for separately.
    if (!process_ || !(testing::Test::HasFailure() || std::uncaught_exceptions() > 0)) return;

    folder_.keep();
    std::cout << "--- console\n" << console() << "\n--- emulator\n" << text_of(folder_.path() / "emulator.log");
    std::cout << "--- to repeat the run\ncd " << folder_.path() << " &&";
    // The repeated run shows the console in the terminal instead of writing it to the file.
    for (const std::string& word : command_) std::cout << " '" << (word == "file:console.log" ? "stdio" : word) << "'";
    std::cout << std::endl;
}

void emulator::start(const command_words& arguments) {
    command_ = {"qemu-system-x86_64",
                "-machine",
                "q35",
                "-cpu",
                "max",
                "-m",
                "512M",
                "-nic",
                "none",
                "-display",
                "none",
                "-no-reboot",
                "-serial",
                "file:console.log",
                "-monitor",
                listen_on(monitor_.name),
                "-device",
                "isa-debug-exit,iobase=0xf4"};
    // The caller's words come last, since QEMU lets a later option such as -m override an earlier
    // one.
    command_.insert(command_.end(), arguments.begin(), arguments.end());
    deadline_ = std::chrono::steady_clock::now() + TIME_LIMIT;
    process_.emplace(command_, folder_.path(), folder_.path() / "emulator.log");
}

void emulator::start_stopped(command_words arguments) {
    // With -S the processor waits for a command to continue, from the debugger or the monitor.
    arguments.insert(arguments.end(), {"-S", "-gdb", listen_on(debugger_.name)});
    start(arguments);
}

std::string emulator::console() const { return text_of(folder_.path() / "console.log"); }

testing::AssertionResult emulator::eventually(const std::string& what, const std::function<bool()>& condition) {
    for (;;) {
        // In this order, so that the condition sees all that the emulator did before it ended.
        const std::optional<int> status = process_->poll();
        if (condition()) return testing::AssertionSuccess();
        if (status) return testing::AssertionFailure() << "the emulator ended with " << *status << " before " << what;
        if (std::chrono::steady_clock::now() > deadline_) {
            return testing::AssertionFailure() << "time ran out before " << what;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

testing::AssertionResult emulator::shows(const std::string& text) {
    return eventually("the console showed: " + text, [&] { return console().find(text) != std::string::npos; });
}

testing::AssertionResult emulator::halts() {
    // A processor halted with interrupts on can wake again, so HLT=1 is not enough. The
    // hexadecimal flags follow FL=: 00000046 has the interrupt flag clear and counts, 00000246
    // does not.
    return eventually("the processor halted", [&] {
        const std::string registers = monitor("info registers");
        if (registers.find("HLT=1") == std::string::npos) return false;
        const std::string label = "FL=";
        return !(std::stoul(registers.substr(registers.find(label) + label.size()), nullptr, 16) & EFLAGS_IF);
    });
}

testing::AssertionResult emulator::finishes() {
    return eventually("the demo kernel finished", [&] {
        // While the process runs, poll() gives an empty optional, which equals no number.
        return process_->poll() == DEMO_EXIT_STATUS && console().ends_with("\nThe demo kernel has finished.\n");
    });
}

void emulator::open(channel& to) {
    to.socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Makes a silent receive fail after this time, so that receive_until() cannot block forever.
    const timeval limit = {.tv_sec = TIME_LIMIT.count()};
    setsockopt(to.socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    // The rest of the structure is zero and the copy spares the last byte of sun_path, so the path
    // stays terminated.
    sockaddr_un address = {.sun_family = AF_UNIX};
    (folder_.path() / to.name).string().copy(address.sun_path, sizeof address.sun_path - 1);
    const auto connected = eventually(std::string(to.name) + " opened", [&] {
        // This fails until QEMU has created its socket, hence the retries.
        return connect(to.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    });
    if (!connected) throw std::runtime_error(connected.message());
}

// MSG_NOSIGNAL keeps a write to an ended emulator from killing the test with SIGPIPE.
void emulator::send(channel& to, const std::string& text) { ::send(to.socket, text.data(), text.size(), MSG_NOSIGNAL); }

// When the emulator ends, so does the answer; whoever waits for something in it will notice.
std::string emulator::receive_until(channel& from, const std::string& ending) {
    std::string text;
    // Reading single bytes leaves whatever follows the ending in the socket for the next call.
    for (char byte; !text.ends_with(ending) && recv(from.socket, &byte, 1, 0) == 1;) {
        if (byte != '\r') text += byte;
    }
    return text;
}

std::string emulator::monitor(const std::string& command) {
    if (monitor_.socket < 0) {
        open(monitor_);
        // The greeting ends with a prompt too; left unread, it would pass for the end of the first
        // answer.
        receive_until(monitor_, MONITOR_PROMPT);
    }
    send(monitor_, command + "\n");
    receive_until(monitor_, "\n");  // the echo
    return receive_until(monitor_, MONITOR_PROMPT);
}

bytes emulator::read_memory(u64 address, u64 size) {
    // The next prompt comes after the command is done, so the file is there when monitor()
    // returns.
    monitor("pmemsave " + hex(address) + " " + hex(size) + " \"memory.bin\"");
    return read_file(folder_.path() / "memory.bin");
}

// A packet of the debugger's remote protocol ends with the sum of its bytes, as two hexadecimal digits.
void emulator::tell_debugger(const std::string& packet) {
    if (debugger_.socket < 0) open(debugger_);
    char sum[3];
    // The packet "c" has the sum 0x63 and goes out as "+$c#63", where the plus acknowledges the
    // stub's last answer.
    std::snprintf(sum, sizeof sum, "%02x", std::accumulate(packet.begin(), packet.end(), 0U) % 256);
    send(debugger_, "+$" + packet + "#" + sum);
}

void emulator::run_to(u64 address) {
    // Type 1 is a hardware breakpoint. The protocol takes addresses without 0x, so 0x100000
    // becomes "1,100000,1".
    const std::string place = "1," + hex(address).substr(2) + ",1";
    // Set the breakpoint, continue until the stop with signal 5, then remove it so that resume()
    // does not meet it again. The rest of each answer, such as its checksum, is skipped by the
    // next receive.
    const std::pair<std::string, std::string> dialogue[] = {{"Z" + place, "$OK"}, {"c", "$T05"}, {"z" + place, "$OK"}};
    for (const auto& [packet, answer] : dialogue) {
        tell_debugger(packet);
        if (!receive_until(debugger_, answer).ends_with(answer)) {
            throw std::runtime_error("never reached " + hex(address));
        }
    }
}

// No answer is awaited, because the stub sends one only when the processor stops again.
void emulator::resume() { tell_debugger("c"); }

}  // namespace quern
