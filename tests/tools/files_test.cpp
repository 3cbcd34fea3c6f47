// The link puts these tests' fsync and fclose in front of the C library's.
#include "tools/files.h"

#include <gmock/gmock.h>

#include "tests/support/kernel_builder.h"

namespace quern {
namespace {

// What either returns once it has done its work.
std::function<int()> after_sync, after_close;

// Fails as a system call does, with -1 and a reason in errno; the message for EDQUOT contains the
// "quota" that the test looks for.
int over_quota() {
    errno = EDQUOT;
    return -1;
}

}  // namespace

extern "C" {

int __real_fsync(int descriptor);
int __real_fclose(FILE* file);

int __wrap_fsync(int descriptor) {
    const int result = __real_fsync(descriptor);
    // The hook is emptied before it runs, so it changes one call only and later ones return their
    // real result. The real work is done by then, and in fclose's case the file is closed.
    return after_sync ? std::exchange(after_sync, {})() : result;
}

int __wrap_fclose(FILE* file) {
    const int result = __real_fclose(file);
    return after_close ? std::exchange(after_close, {})() : result;
}
}

namespace {

TEST(write_file, an_error_that_shows_late_still_leaves_the_old_file) {
    const scratch_folder folder;
    const auto old = folder.write("old", noise(10));
    for (auto* step : {&after_sync, &after_close}) {
        for (const std::filesystem::path& path : {old, {"/dev/null"}}) {
            SCOPED_TRACE(path.string() + (step == &after_sync ? ", sync" : ", close"));
            *step = over_quota;
            EXPECT_THAT([&] { write_file(path, noise(20)); },
                        testing::ThrowsMessage<std::system_error>(testing::HasSubstr("quota")));
            EXPECT_EQ(read_file(old), noise(10));
            // A draft left in the folder would make this 2.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
        }
    }
}

TEST(write_file, a_signal_ends_the_program_but_leaves_no_draft) {
    for (const int number : {SIGINT, SIGTERM}) {
        const scratch_folder folder;
        const auto interrupted_write = [&] {
            // An ignored signal would stay ignored in the child process that EXPECT_EXIT starts,
            // and raise() would then do nothing.
            std::signal(number, SIG_DFL);
            after_sync = [number] { return std::raise(number); };
            folder.write("image", noise(10));
        };
        EXPECT_EXIT(interrupted_write(), testing::KilledBySignal(number), "");
        // The signal arrives during the sync, yet the file is expected under its final name, with
        // nothing beside it.
        EXPECT_THAT(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder.path()), {}),
                    testing::ElementsAre(folder.path() / "image"));
    }
}

}  // namespace
}  // namespace quern
