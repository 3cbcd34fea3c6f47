/*
 * Reads and writes host files so that a failed or interrupted write leaves no half-made result.
 * write_file sends ordinary targets through replace_file, which fills a draft and renames it, and
 * writes devices and pipes directly. held_signals keeps ending signals waiting while a draft
 * exists. scratch_folder gives temporary files a home and clears it in its destructor. Failures
 * become a system_error built from errno.
 */
#include "tools/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace quern {
namespace {

namespace fs = std::filesystem;

using open_file = std::unique_ptr<FILE, decltype([](FILE* file) { std::fclose(file); })>;

// As a default argument errno is read at the call, before the text built in the body can change
// it.
std::system_error failure(const std::string& action, const fs::path& path, int error = errno) {
    return {error, std::generic_category(), "cannot " + action + " " + path.string()};
}

// A quota or a network disk may object only at the sync or the close. EINVAL comes from a pipe, which has no sync.
bool write_and_close(open_file& file, byte_view content) {
    // fwrite returns 0 for empty content, which would look like a failure. The flush must precede
    // fsync, which sees only what has left the stdio buffer. release() hands the file to fclose,
    // so the deleter does not close it twice; if an earlier step fails, the deleter still closes
    // it.
    return (content.empty() || std::fwrite(content.data(), content.size(), 1, file.get()) == 1) &&
           std::fflush(file.get()) == 0 && (fsync(fileno(file.get())) == 0 || errno == EINVAL) &&
           std::fclose(file.release()) == 0;
}

// Writes beside the target and renames, which replaces it in one step.
void replace_file(const fs::path& path, byte_view content) {
    // Resolving links makes the rename replace the file a link points to and not the link. It also
    // puts the draft in the target's own folder, as rename works only within one file system.
    const fs::path target = fs::weakly_canonical(path);
    const std::string draft = target.string() + ".part" + std::to_string(getpid());
    // Declared before the file, so the signals stay blocked until the file is closed and the draft
    // renamed or removed.
    const held_signals held;
    // The "x" makes opening fail if the draft's name is taken, so no existing file is overwritten.
    open_file file(std::fopen(draft.c_str(), "wbx"));
    if (!file) throw failure("write", path);
    if (!write_and_close(file, content) || std::rename(draft.c_str(), target.c_str()) != 0) {
        // Saved because std::remove may change errno.
        const int error = errno;
        std::remove(draft.c_str());
        throw failure("write", path, error);
    }
}

}  // namespace

bytes read_file(const fs::path& path) {
    const open_file file(std::fopen(path.c_str(), "rb"));
    if (!file) throw failure("read", path);
    bytes content;
    u8 piece[1 << 16];
    while (const usize size = std::fread(piece, 1, sizeof piece, file.get())) append(content, {piece, size});
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (std::ferror(file.get())) throw failure("read", path);
    return content;
}

void write_file(const fs::path& path, byte_view content) {
    std::error_code absent;
    if (!fs::is_other(fs::status(path, absent))) return replace_file(path, content);
    // A device or a pipe is written to; renaming would do away with it.
    open_file file(std::fopen(path.c_str(), "wb"));
    if (!file || !write_and_close(file, content)) throw failure("write", path);
}

void check_writable(const fs::path& path) {
    std::error_code absent;
    if (fs::is_directory(path, absent)) throw failure("write", path, EISDIR);
    // An ordinary file is replaced by renaming, so the right that counts is the one to its folder.
    // The path is made absolute first because a bare name such as "out.img" has no parent path.
    const fs::path place =
        fs::is_other(fs::status(path, absent)) ? path : fs::weakly_canonical(fs::absolute(path)).parent_path();
    if (access(place.c_str(), W_OK) != 0) throw failure("write", path);
}

// The library's equivalent() knows neither pipes nor files that are yet to be.
bool is_same_file(const fs::path& one, const fs::path& other) {
    if (one.empty() || other.empty()) return false;
    struct stat first, second;
    const bool has_first = stat(one.c_str(), &first) == 0, has_second = stat(other.c_str(), &second) == 0;
    if (has_first != has_second) return false;
    // Device and inode together also recognise hard links and symbolic links to one file.
    if (has_first) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return fs::weakly_canonical(fs::absolute(one)) == fs::weakly_canonical(fs::absolute(other));
}

held_signals::held_signals() {
    sigset_t endings;
    sigemptyset(&endings);
    for (const int number : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&endings, number);
    // The old mask is kept so that objects can nest: an inner one restores a mask that still
    // blocks. Only the calling thread is affected.
    pthread_sigmask(SIG_BLOCK, &endings, &before_);
}

held_signals::~held_signals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

scratch_folder::scratch_folder() {
    // mkdtemp overwrites the six X in place, so the name has to be a writable string.
    std::string name = fs::absolute(fs::temp_directory_path()) / "quern-XXXXXX";
    if (!mkdtemp(name.data())) throw failure("create", name);
    path_ = name;
}

scratch_folder::~scratch_folder() {
    // Errors are swallowed because a destructor must not throw.
    std::error_code ignored;
    if (!kept_) fs::remove_all(path_, ignored);
}

fs::path scratch_folder::write(const std::string& name, byte_view content) const {
    write_file(path_ / name, content);
    return path_ / name;
}

}  // namespace quern
