#include "tools/link.h"

#include "tools/embedded.h"
#include "tools/files.h"
#include "tools/process.h"

namespace quern {

bytes link_protected_mode_image(byte_view boot_code, byte_view payload, const kernel_facts& kernel) {
    const held_signals held;
    const scratch_folder folder;
    folder.write("boot_code.o", boot_code);
    folder.write("image.ld", protected_mode_script.content());
    folder.write("payload.bin", payload);

    const auto define = [](const std::string& name, u64 value) {
        return "--defsym=" + name + "=" + std::to_string(value);
    };
    const command_words command = {
        "ld",
        // Only as a position-independent program does the link bring to light every address that would need relocating.
        "--pic-executable",
        "--no-dynamic-linker",
        "--gc-sections",
        "--orphan-handling=error",
        "--fatal-warnings",
        "--no-warn-rwx-segments",
        "-znoexecstack",
        define("KERNEL_FILE_SIZE", kernel.file_size),
        define("KERNEL_SPAN", kernel.span),
        define("KERNEL_CODE_SIZE", kernel.code_size),
        "--output=image.elf",
        "boot_code.o",
        "--format=binary",
        "payload.bin",
        "--script=image.ld",
    };
    const auto [status, output] = run_process(command, folder.path());
    if (status != 0) throw std::runtime_error("the link failed: " + output);
    return read_file(folder.path() / "image.elf");
}

}  // namespace quern
