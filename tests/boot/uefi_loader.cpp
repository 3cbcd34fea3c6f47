/*
 * Builds QEMU arguments for starting an image under OVMF, either straight from QEMU through
 * "-kernel" or from a FAT disk. The disk road writes the files into a folder, makes an empty file
 * system and copies the folder into it, all within the emulator's own folder. The handover road is
 * a disk with three files: the handover loader as the default boot file, and the plan and image
 * that it opens by name.
 */
#include "tests/boot/uefi_loader.h"

#include "tests/boot/handover_plan.h"
#include "tools/pe_header.h"

namespace quern {
namespace {

// The order counts: the first flash drive holds the code, the second the variables. snapshot=on
// throws away what the firmware writes, so the installed variable file stays as it is and each
// start finds it fresh.
command_words firmware_arguments(const uefi_firmware& firmware) {
    const std::string folder = "/usr/share/OVMF/";
    return {"-drive", "if=pflash,format=raw,readonly=on,file=" + folder + firmware.code, "-drive",
            "if=pflash,format=raw,snapshot=on,file=" + folder + firmware.variables};
}

void run_in(const emulator& machine, const command_words& command) {
    const auto [status, output] = run_process(command, machine.folder().path());
    if (status != 0) throw std::runtime_error(command[0] + " failed: " + output);
}

// Turns the linked ELF program into a PE file: the header padded to SETUP_SIZE, then the flattened
// segments.
bytes handover_loader() {
    const bytes program = read_file(HANDOVER_LOADER);
    const elf_file linked(program);
    bytes file(SETUP_SIZE);
    put(file, 0, bytes_of(make_pe_header(linked)));
    append(file, linked.flatten(linked.symbol("image_file_end")));
    return file;
}

bytes copy_of(byte_view content) { return {content.begin(), content.end()}; }

}  // namespace

command_words disk_arguments(const emulator& machine, const disk_files& files, const uefi_firmware& firmware) {
    const std::filesystem::path content = machine.folder().path() / "disk";
    for (const auto& [name, file] : files) {
        std::filesystem::create_directories((content / name).parent_path());
        write_file(content / name, file);
    }
    // mkfs.fat counts in KiB, so 32 MiB is given as 32768. With -C it makes the file itself and
    // refuses one that exists, so a machine's folder takes one disk.
    run_in(machine, {"/sbin/mkfs.fat", "-C", "disk.img", std::to_string(32 * MiB / KiB)});
    for (const auto& entry : std::filesystem::directory_iterator(content)) {
        run_in(machine, {"mcopy", "-s", "-i", "disk.img", entry.path(), "::"});
    }
    command_words words = firmware_arguments(firmware);
    words.insert(words.end(), {"-drive", "if=virtio,format=raw,file=disk.img"});
    return words;
}

command_words pe_arguments(const emulator& machine, const test_image& image) {
    machine.folder().write("image.efi", image.file);
    command_words words = firmware_arguments({});
    words.insert(words.end(), {"-kernel", "image.efi"});
    return words;
}

command_words handover_arguments(const emulator& machine, const test_image& image, const std::string& command_line,
                                 bool with_5level_paging) {
    handover_plan plan = {.zero_page = {.hdr = image.header}, .with_5level_paging = with_5level_paging};
    plan.zero_page.hdr.type_of_loader = HANDOVER_LOADER_TYPE;
    // copy() adds no terminator. The plan starts out as zeros and the last byte is left alone, so
    // even a line that is cut short ends in one.
    command_line.copy(plan.command_line, sizeof plan.command_line - 1);
    return disk_arguments(machine, {{DEFAULT_BOOT_FILE, handover_loader()},
                                    {"plan", copy_of(bytes_of(plan))},
                                    {"image", copy_of(image.protected_mode_part())}});
}

}  // namespace quern
