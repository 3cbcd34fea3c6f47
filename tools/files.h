// Files on the host. A failure throws an error whose text is one line for the user.
#pragma once

#include <filesystem>

#include "tools/bytes.h"

namespace quern {

bytes read_file(const std::filesystem::path& path);

// All or nothing: after a failure an existing file is as it was, and no partial file is left.
void write_file(const std::filesystem::path& path, byte_view content);

// Fails now where write_file would fail later for want of a folder or a right.
void check_writable(const std::filesystem::path& path);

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
