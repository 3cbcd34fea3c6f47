// Starts an image through its real-mode setup: SeaBIOS, with the loader that QEMU has built in.
#pragma once

#include "tests/support/emulator.h"
#include "tests/support/test_images.h"

namespace quern {

// Writes the image into the emulator's folder, and returns the arguments that boot it. The loader takes a word
// "vga=NUMBER" or "vga=ask" on the line for the header's vid_mode.
command_words bios_arguments(const emulator& machine, const test_image& image,
                             const std::string& command_line = "earlyprintk=ttyS0,115200");

}  // namespace quern
