#include "tools/process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <system_error>

#include "tools/files.h"

namespace quern {
namespace {

constexpr int STATUS_NOT_STARTED = 127;
constexpr int STATUS_SIGNAL_BASE = 128;

// It allocates nothing: another thread may have held the heap's lock at the fork.
[[noreturn]] void become(char* const arguments[], const char* folder, const char* log) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Whatever signals we hold back, Ctrl-C is to end the child at once.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int output = creat(log, S_IRUSR | S_IWUSR);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (chdir(folder) == 0) execvp(arguments[0], arguments);
    std::perror(arguments[0]);
    _exit(STATUS_NOT_STARTED);
}

}  // namespace

child_process::child_process(const command_words& command, const std::filesystem::path& folder,
                             const std::filesystem::path& log) {
    std::vector<char*> arguments;
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "cannot start " + command[0]);
    if (pid_ == 0) become(arguments.data(), folder.c_str(), log.c_str());
}

child_process::~child_process() {
    if (status_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::optional<int> child_process::collect(int options) {
    int raw = 0;
    if (!status_ && waitpid(pid_, &raw, options) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : STATUS_SIGNAL_BASE + WTERMSIG(raw);
    }
    return status_;
}

std::optional<int> child_process::poll() { return collect(WNOHANG); }
int child_process::wait() { return collect(0).value_or(STATUS_NOT_STARTED); }

process_result run_process(const command_words& command, const std::filesystem::path& folder) {
    const scratch_folder scratch;
    const auto log = scratch.path() / "output";
    const int status = child_process(command, folder, log).wait();
    const bytes output = read_file(log);
    return {status, {output.begin(), output.end()}};
}

}  // namespace quern
