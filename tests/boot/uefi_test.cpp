// The UEFI road and the handover road, on real firmware in QEMU.
#include <gmock/gmock.h>

#include <thread>

#include "lib/arithmetic.h"
#include "tests/boot/uefi_loader.h"
#include "tests/support/kernel_builder.h"

namespace quern {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// The text may hold several commands, if the caller puts "\r\n" between them; the last line end is
// added here.
bytes script(const std::string& line) {
    const std::string text = line + "\r\n";
    return {text.begin(), text.end()};
}

// The same words as the kernel's report. The checksum covers the content, so a right size alone
// does not pass.
std::string initrd_line(const bytes& initrd) {
    return "initrd: " + std::to_string(initrd.size()) + " bytes, checksum " + checksum_text(initrd);
}

// For boots that should go without a hitch: one error or warning anywhere on the console fails it.
// Tests that provoke a message look at the console themselves.
void expect_facts(const emulator& machine, const test_image& image, std::initializer_list<std::string> facts) {
    const std::string console = machine.console();
    EXPECT_THAT(console, ContainsRegex(image.intact_kernel_line()));
    EXPECT_THAT(console, Not(ContainsRegex("ERROR|WARNING|damaged")));
    for (const std::string& fact : facts) EXPECT_THAT(console, HasSubstr(fact));
}

TEST(uefi_boot, the_pe_entry_hands_on_all_that_the_firmware_offers) {
    const test_image image = make_test_image();
    // The odd size is no multiple of a page or a word, so rounding it anywhere would change the
    // reported length.
    const bytes initrd = noise(300 * KiB + 1);
    const bytes rom = read_file("/usr/lib/ipxe/qemu/efi-e1000.rom");
    emulator machine;
    machine.folder().write("initrd", initrd);
    machine.folder().write("card.rom", rom);

    const std::filesystem::path& folder = machine.folder().path();
    child_process tpm({"swtpm", "socket", "--tpm2", "--tpmstate", "dir=.", "--ctrl", "type=unixio,path=tpm.socket"},
                      folder, folder / "tpm.log");
    // QEMU connects to this socket as it starts, so it has to exist by then. The check of the
    // process ends the wait if swtpm dies before making it.
    while (!exists(folder / "tpm.socket")) {
        ASSERT_FALSE(tpm.poll()) << "swtpm has ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    command_words arguments = pe_arguments(machine, image);
    // What an option refers to comes before it: the socket before the TPM back end, that before
    // the TPM device, and the bridge before the card on it. The card's slot 5 behind the bridge is
    // what the kernel reports as 0000:01:05.0. The quotes in the command line must come through
    // unchanged, along with the space between them.
    for (const auto& [option, value] : {
             std::pair{"-initrd", "initrd"},
             {"-append", "root=\"a b\" efi=disable_early_pci_dma"},
             {"-chardev", "socket,id=tpm,path=tpm.socket"},
             {"-tpmdev", "emulator,id=tpm,chardev=tpm"},
             {"-device", "tpm-tis,tpmdev=tpm"},
             {"-device", "virtio-rng-pci"},
             {"-device", "pci-bridge,id=bridge,chassis_nr=1"},
             {"-device", "e1000,bus=bridge,addr=5,romfile=card.rom"},
         }) {
        arguments.insert(arguments.end(), {option, value});
    }
    machine.start(arguments);
    ASSERT_TRUE(machine.finishes());

    expect_facts(
        machine, image,
        {
            // Firmware that refuses the PE header goes to the handover entry without a word.
            "loader: type 0x21,",
            "command line: \"root=\"a b\" efi=disable_early_pci_dma",
            "EFI stub: Loaded initrd from QUERN_EFI_INITRD_MEDIA_GUID device path\n",
            "EFI stub: Measured initrd data into PCR 9\n",
            initrd_line(initrd),
            "initrd table: " + std::to_string(initrd.size()) + " bytes",
            "Secure Boot: disabled\n",
            "random seed: 32 bytes",
            "event log: format 2,",
            "PCR 9, tag 0x8f3b22ed: \"LOADED_IMAGE::LoadOptions\"\n    PCR 9, tag 0x8f3b22ec: \"Quern initrd\"\n",
            "device 8086:100e at 0000:01:05.0, " + std::to_string(rom.size()) + " bytes, checksum " +
                checksum_text(rom),
            "screen: UEFI frame buffer",
        });
    EXPECT_THAT(machine.console(), ContainsRegex("memory map table: [0-9]+ descriptors, 4[0-9][0-9] MiB free\n"));
    // Six zeros at the end of the address mean that the kernel lies on a 16 MiB boundary.
    EXPECT_THAT(machine.console(), ContainsRegex("bytes at 0x[0-9a-f]+000000, code checksum"));
}

// The two initrd options differ on purpose: one path starts at the root with a backslash, the
// other is relative with a forward slash. A mode of 640 pixels at 32 bits gives the 2560 bytes a
// line.
TEST(uefi_boot, from_the_shell_it_reads_files_and_sets_the_mode) {
    const test_image image = make_test_image();
    bytes initrd = noise(MiB + 3, 1);
    const bytes second = noise(5000, 2);
    emulator machine;
    machine.start(disk_arguments(
        machine,
        {{"quern.efi", image.file},
         {"first.img", initrd},
         {"more/second.img", second},
         {"startup.nsh", script("fs0:\\quern.efi initrd=\\first.img initrd=more/second.img video=efifb:640x480")}}));
    ASSERT_TRUE(machine.finishes());

    // The files must arrive joined in the order of the options, with nothing between them: 1048579
    // and 5000 bytes make 1053579.
    append(initrd, second);
    expect_facts(machine, image,
                 {"loader: type 0x21,", "EFI stub: Loaded initrd from command line option\n", initrd_line(initrd),
                  "screen: UEFI frame buffer, 640x480x32 at 0x", ", 2560 bytes a line\n"});
}

// The firmware splits a device path's text at each "/", so the first try names only the folder.
TEST(uefi_boot, behind_a_device_a_path_takes_backslashes_and_a_folder_is_no_initrd) {
    // The script runs the same command twice, once with "/" and once with "\\" before the file's
    // name. The first fails and goes back to the shell, which then runs the second, so one console
    // shows both outcomes.
    const std::string command = "fs0:\\quern.efi initrd=PciRoot(0x0)/Pci(0x2,0x0)/big";
    const bytes initrd = noise(5000);
    emulator machine;
    machine.start(
        disk_arguments(machine, {{"quern.efi", make_test_image().file},
                                 {"big/initrd.img", initrd},
                                 {"startup.nsh", script(command + "/initrd.img\r\n" + command + "\\initrd.img")}}));
    ASSERT_TRUE(machine.finishes());
    EXPECT_THAT(machine.console(), HasSubstr("EFI stub: ERROR: Failed to open file: big\n"));
    EXPECT_THAT(machine.console(), HasSubstr(initrd_line(initrd)));
}

// The stub's three messages must come in this order and without a gap. The firmware's own text for
// the returned status follows, which shows that control did go back to it.
TEST(uefi_boot, a_failure_goes_back_to_the_firmware) {
    test_image image = make_test_image();
    image.file[SETUP_SIZE + image.header.payload_offset + image.header.payload_length / 2] ^= 0x10;
    emulator machine;
    machine.start(disk_arguments(machine, {{DEFAULT_BOOT_FILE, image.file}}));
    EXPECT_TRUE(
        machine.shows("EFI stub: WARNING: Decompression failed: XZ-compressed data is corrupt\n"
                      "EFI stub: ERROR: Failed to decompress kernel\n"
                      "EFI stub: ERROR: efi_stub_entry() failed!\n"));
    EXPECT_TRUE(machine.shows(": Load Error\n"));
}

// The firmware's package brings a key that this variable store trusts, for just such tests.
TEST(uefi_boot, signed_it_starts_under_secure_boot) {
    const test_image image = make_test_image();
    emulator machine;
    machine.folder().write("image", image.file);
    const std::string key = "/usr/share/ovmf/PkKek-1-snakeoil";
    // The key is first written out without its passphrase, because sbsign then reads it from the
    // emulator's folder. The commands must run in this order.
    for (const command_words& command : {
             command_words{"openssl", "pkey", "-in", key + ".key", "-passin", "pass:snakeoil", "-out", "key"},
             command_words{"sbsign", "--key", "key", "--cert", key + ".pem", "--output", "signed", "image"},
         }) {
        const auto [status, output] = run_process(command, machine.folder().path());
        ASSERT_EQ(status, 0) << output;
    }
    const disk_files files = {{DEFAULT_BOOT_FILE, read_file(machine.folder().path() / "signed")}};
    // Code and variables are replaced as a pair, since the store with the trusted key goes with
    // this build of the firmware.
    command_words arguments = disk_arguments(machine, files, {"OVMF_CODE_4M.snakeoil.fd", "OVMF_VARS_4M.snakeoil.fd"});
    // The secure property lets only code in system management mode write to the flash, and smm=on
    // gives the machine that mode.
    arguments.insert(arguments.end(),
                     {"-machine", "smm=on", "-global", "driver=cfi.pflash01,property=secure,value=on"});
    machine.start(arguments);
    ASSERT_TRUE(machine.finishes());
    expect_facts(machine, image, {"EFI stub: UEFI Secure Boot is enabled.\n", "Secure Boot: enabled\n"});
}

// The handover loader fills its memory with dirt before it reads the image, so the stub cannot
// count on zeros beyond the file. The kernel must report 4-level paging in both rounds, though the
// second leaves the firmware on five levels.
TEST(uefi_boot, the_handover_entry_starts_from_dirty_memory_on_either_paging) {
    const test_image image = make_test_image();
    for (const bool with_5level_paging : {false, true}) {
        SCOPED_TRACE(with_5level_paging);
        emulator machine;
        machine.start(handover_arguments(machine, image, "video=efifb:800x600", with_5level_paging));
        ASSERT_TRUE(machine.finishes());

        expect_facts(machine, image,
                     {"loader: type " + hex(HANDOVER_LOADER_TYPE), "command line: \"video=efifb:800x600\"\n",
                      "frame buffer, 800x600x32", "initrd: none\n", "4-level paging", "memory map table:"});
        // Only a switch loads the stub's own descriptor table.
        const bool switched = testing::Value(machine.console(), ContainsRegex("gdt at 0x[0-9a-f]+ with limit 0x17,"));
        // A limit of 0x17 is 24 bytes, or three descriptors. The test loader's table has four,
        // with a limit of 0x1f, so the two cannot be confused.
        EXPECT_EQ(switched, with_5level_paging);
    }
}

}  // namespace
}  // namespace quern
