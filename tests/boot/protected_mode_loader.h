// Starts an image through its 32-bit or 64-bit entry, as a loader would that does no more than it must: the memory that
// the image will use is dirty, and a 64-bit loader maps only what the entry is promised.
#pragma once

#include "image/zero_page.h"
#include "tests/support/emulator.h"
#include "tests/support/test_images.h"

namespace quern {

class protected_mode_loader {
public:
    enum entry_mode { in_32bit_mode, with_4level_paging, with_5level_paging };

    static constexpr u8 DIRT = 0xa5;
    // The dirt goes on this far beyond init_size.
    static constexpr u64 GUARD_SIZE = 2 * MiB;

    protected_mode_loader(const test_image& image, entry_mode mode, u64 load_address);

    // Writes the files into the emulator's folder, and returns the arguments that boot them.
    command_words arguments(const emulator& machine) const;

    u64 zero_page_address() const;
    u64 output() const;
    u64 end() const { return output() + zero_page.hdr.init_size; }
    // Where a symbol of the image lies once the image has moved.
    u64 moved(const std::string& symbol) const {
        return end() - image_.symbol("runtime_area_end") + image_.symbol(symbol);
    }

    // These are open to change until arguments() is called.
    boot_params zero_page = {};
    u32 extra_cr4 = 0;
    std::string command_line = "earlyprintk=ttyS0,115200";
    bytes own_record = bytes(100, 0x5a);  // the data of the one setup_data record

private:
    const test_image& image_;
    entry_mode mode_;
    u64 load_address_;
};

}  // namespace quern
