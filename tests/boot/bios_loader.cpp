/*
 * Saves the image under a fixed name in the emulator's folder and names it in the boot arguments.
 */
#include "tests/boot/bios_loader.h"

namespace quern {

command_words bios_arguments(const emulator& machine, const test_image& image, const std::string& command_line) {
    machine.folder().write("image", image.file);
    return {"-kernel", "image", "-append", command_line};
}

}  // namespace quern
