// Files on the host. A failure throws an error whose text is one line for the user.
#pragma once

#include <csignal>
#include <filesystem>

#include "tools/bytes.h"

namespace quern {

bytes read_file(const std::filesystem::path& path);

// All or nothing: after a failure an existing file is as it was, and no partial file is left.
void write_file(const std::filesystem::path& path, byte_view content);

// Fails now where write_file would fail later for want of a folder or a right, or on a folder.
void check_writable(const std::filesystem::path& path);

bool is_same_file(const std::filesystem::path& one, const std::filesystem::path& other);

// While it lives, a signal that asks the program to end has to wait, so that temporary files are cleared away first.
class held_signals {
public:
    held_signals();
    ~held_signals();
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;

private:
    sigset_t before_;
};

// A fresh folder that is removed with all that it holds.
class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, byte_view content) const;
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace quern
