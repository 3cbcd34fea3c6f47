// The commands, as a user types them.
#include <gmock/gmock.h>

#include <future>

#include "lib/arithmetic.h"
#include "tests/support/kernel_builder.h"
#include "tools/files.h"
#include "tools/process.h"

namespace quern {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::MatchesRegex;

constexpr char QUERN[] = SOURCE_FOLDER "/quern";

TEST(quern_image, two_at_once_in_any_folder_give_the_same_bytes) {
    // Both the kernel's and the images' names contain spaces, so the commands have to pass them on
    // as single words.
    const scratch_folder folder;
    const bytes kernel = kernel_builder().file();
    folder.write("my kernel.elf", kernel);
    const auto build = [&](const char* output) {
        return run_process({"env", "SOURCE_DATE_EPOCH=86400", QUERN, "image", "my kernel.elf", "-o", output},
                           folder.path());
    };
    // std::launch::async starts this build on a thread of its own at once, so it overlaps with the
    // one in the loop's list. A deferred one would run only in get(), after the first had ended.
    auto other = std::async(std::launch::async, build, "second image");
    for (const process_result& result : {build("first image"), other.get()}) {
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_THAT(result.output,
                    ContainsRegex("kernel +" + std::to_string(kernel.size()) + " bytes.*payload.*image.*memory"));
    }
    const bytes image = read_file(folder.path() / "first image");
    EXPECT_EQ(image, read_file(folder.path() / "second image"));
    // 86400 seconds are one day after the epoch, and the date in the image comes from that and not
    // from the clock. Without it the two images could differ.
    EXPECT_THAT(std::string(image.begin(), image.end()), HasSubstr("Fri Jan  2 00:00:00 UTC 1970"));
}

// Runs a script beside a sound "kernel", with the builder as $0.
process_result run_script(const std::string& script, const kernel_builder& kernel = kernel_builder()) {
    const scratch_folder folder;
    folder.write("kernel", kernel.file());
    // With -e the script stops at a command that fails, so a status of 0 speaks for its steps and
    // not just for the last one.
    return run_process({"env", "SOURCE_DATE_EPOCH=0", "sh", "-ec", script, QUERN_IMAGE}, folder.path());
}

TEST(quern_image, a_pipe_gets_the_image_alone_and_stays_a_pipe) {
    // A message mixed into standard output would make the first cmp fail. The reader of the named
    // pipe has to run in the background, since opening a pipe waits for the other end, and the
    // timeout ends it if no writer comes. `test -p` fails if a regular file has replaced the pipe,
    // and `wait $!` makes the reader's verdict the script's status.
    const auto [status, output] = run_script(R"(
        "$0" kernel -o image
        "$0" kernel -o /dev/stdout | cmp - image
        mkfifo pipe
        timeout 200 cmp pipe image &
        "$0" kernel -o pipe
        test -p pipe
        wait $!)");
    EXPECT_EQ(status, 0) << output;
}

TEST(quern_image, a_warning_reaches_the_user) {
    // One byte of code and no data keep the file small, while the tail makes the data segment
    // claim 1 GiB of memory, well past the limit.
    const auto [status, output] = run_script(R"("$0" kernel -o image)", kernel_builder(noise(1), {}, GiB));
    EXPECT_EQ(status, 0);
    EXPECT_THAT(output, HasSubstr("quern: warning: the kernel reaches beyond 512 MiB"));
}

TEST(quern_image, works_under_a_parent_that_ignores_its_children) {
    // An ignored SIGCHLD is inherited by the programs that are started. Children are then reaped
    // without leaving a status, and a builder that waits for its linker in the usual way would get
    // an error instead of a result.
    const auto [status, output] = run_script(R"(env --ignore-signal=CHLD "$0" kernel -o image)");
    EXPECT_EQ(status, 0) << output;
}

// The stand-in for the linker signals the builder and itself, as Ctrl-C does.
TEST(quern_image, a_signal_during_the_link_leaves_nothing_behind) {
    const auto [status, output] = run_script(R"(
        mkdir scratch
        printf '#!/bin/bash\nkill $PPID $$\ntouch "$TMPDIR/survivor"' >ld
        chmod +x ld
        PATH=$PWD:$PATH TMPDIR=$PWD/scratch "$0" kernel -o image || echo "status $?"
        echo * scratch/*)");
    EXPECT_THAT(output, testing::EndsWith("status 143\nkernel ld scratch scratch/*\n"));
}

// The project is a stand-in, whose builder is a copy of the file "program".
TEST(quern, a_copied_or_moved_checkout_builds_its_own_sources) {
    // Each program echoes the name of the folder it was written for, so the output tells whose
    // sources were built. Four runs should log "building in" only three times: the second run in
    // "moved" finds its build in place.
    const auto [status, output] = run_script("source='" SOURCE_FOLDER
                                             "'"
                                             R"(
        mkdir first
        cp "$source/quern" "$source/CMakePresets.json" first
        echo 'cmake_minimum_required(VERSION 3.25)
              project(small NONE)
              add_custom_target(quern-image
                  install -D ${CMAKE_SOURCE_DIR}/program tools/quern-image)' >first/CMakeLists.txt
        run_in() { printf '#!/bin/sh\necho %s' "$1" >"$1/program" && "$1/quern" image 2>>log; }
        run_in first
        cp -a first copied && run_in copied
        mv first moved && run_in moved
        run_in moved
        grep -c "building in" log)");
    EXPECT_EQ(output, "first\ncopied\nmoved\nmoved\n3\n");
}

// The kernel and the commands are those of the README.
TEST(quern_run, boots_the_demo_and_a_users_own_kernel_both_ways) {
    const scratch_folder folder;
    const bytes readme = read_file(SOURCE_FOLDER "/README.md");
    // Returns the text between the line on which `opening` starts and the next fence. For
    // "```sh\ngcc" the search for a line's end begins at the fence and stops right after "sh", so
    // the gcc line is part of the result.
    const auto block = [text = std::string(readme.begin(), readme.end())](const std::string& opening) {
        const usize start = text.find('\n', text.find(opening)) + 1;
        return text.substr(start, text.find("```", start) - start);
    };
    folder.write("kernel.c", bytes_of_text(block("```c\n")));
    // The links let the README's relative paths work from the scratch folder.
    for (const char* name : {"quern", "demo"}) {
        std::filesystem::create_symlink(std::filesystem::path(SOURCE_FOLDER) / name, folder.path() / name);
    }

    // The README's own commands account for the two greetings, and the run added at the end, which
    // names no image, for the demo's line.
    const auto [status, output] = run_process({"sh", "-ec", block("```sh\ngcc") + "./quern run"}, folder.path());
    EXPECT_EQ(status, 0);
    EXPECT_THAT(output, ContainsRegex("Hello from my kernel.*Hello from my kernel.*The demo kernel has finished"));
}

TEST(quern_run, a_kernel_that_crashes_is_no_success) {
    const scratch_folder folder;
    // This is UD2, which raises an invalid opcode exception. The kernel has no handler for it, so
    // the fault grows into a triple fault. "Booting the kernel" has to come first in the output,
    // which shows that the boot code had got that far.
    const bytes undefined_instruction = {0x0f, 0x0b};
    folder.write("kernel", kernel_builder(undefined_instruction).file());
    ASSERT_EQ(run_process({QUERN_IMAGE, "kernel", "-o", "image"}, folder.path()).status, 0);
    const auto [status, output] = run_process({QUERN, "run", "image"}, folder.path());
    EXPECT_EQ(status, 1);
    EXPECT_THAT(output, ContainsRegex("Booting the kernel.*quern: the machine crashed with a triple fault"));
}

TEST(quern, a_mistake_gives_one_line_a_failing_status_and_changes_no_file) {
    // Each complaint is the middle of a regular expression that has to match the whole output, so
    // a second line of output fails the case too.
    const std::pair<command_words, const char*> cases[] = {
        {{QUERN_IMAGE, "broken", "-o", "old"}, "broken: segment 0 .* lies below 16 MiB"},
        {{QUERN_IMAGE, "absent", "-o", "old"}, "cannot read absent: No such file"},
        {{QUERN_IMAGE, "sound", "-o", "old", "--version-text", std::string(128, 'v')}, "version text is longer"},
        {{QUERN_IMAGE, "sound", "-o", "sound"}, "sound is the kernel itself"},
        {{QUERN_IMAGE, "sound", "-o", "absent/image"}, "cannot write absent/image"},
        {{QUERN_IMAGE, "sound", "-o", "old", "--symbols", "./sound"}, "sound is the kernel itself"},
        {{QUERN_IMAGE, "sound", "-o", "old", "--symbols", "./old"}, "old cannot hold both"},
        {{QUERN_IMAGE, "sound", "-o", "new", "--symbols", "folder/../new"}, "new cannot hold both"},
        // These are found before the kernel is even looked at.
        {{QUERN_IMAGE, "broken", "-o", "folder"}, "cannot write folder: Is a directory"},
        {{QUERN_IMAGE, "broken", "-o", "old", "--symbols", "folder"}, "cannot write folder: Is a directory"},
        {{QUERN_IMAGE, "sound"}, "--output is required"},
        {{"env", "SOURCE_DATE_EPOCH=soon", QUERN_IMAGE, "sound", "-o", "old"}, "SOURCE_DATE_EPOCH"},
        {{QUERN, "walk"}, "unknown verb walk"},
        {{QUERN, "run", "uefi", "absent"}, "cannot read the image absent"},
        {{QUERN, "run", "sound"}, "sound is not a boot image"},
    };
    const scratch_folder folder;
    kernel_builder kernel;
    const bytes sound = kernel.file(), old = noise(10);
    // file() assembles the parts as they are at the time, so the sound copy has to be taken before
    // this change. A physical address of 0 is below the 16 MiB that the first case's complaint
    // names.
    kernel.segments[0].p_paddr = 0;
    folder.write("sound", sound);
    folder.write("broken", kernel.file());
    folder.write("old", old);
    std::filesystem::create_directory(folder.path() / "folder");

    for (const auto& [command, complaint] : cases) {
        SCOPED_TRACE(complaint);
        const auto [status, output] = run_process(command, folder.path());
        EXPECT_EQ(status, 1);
        EXPECT_THAT(output, MatchesRegex("quern: [^\n]*" + std::string(complaint) + "[^\n]*\n"));
        EXPECT_EQ(read_file(folder.path() / "old"), old);
        EXPECT_EQ(read_file(folder.path() / "sound"), sound);
        // The four are "sound", "broken", "old" and "folder". A forgotten draft, or a file called
        // "new", would make five.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4);
    }
}

}  // namespace
}  // namespace quern
