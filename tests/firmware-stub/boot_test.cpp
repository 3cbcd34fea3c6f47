// Whole boots, from an entry to the kernel or back to the firmware.
#include "decompressor/memory_acceptance.h"
#include "firmware-stub/entries.h"
#include "firmware-stub/kernel_tables.h"
#include "firmware-stub/secure_boot.h"
#include "tests/firmware-stub/stub_test.h"
#include "tools/files.h"

namespace quern {
namespace {

void expect_kernel_in_place(const boot_outcome& outcome) {
    const bytes& file = fake_firmware::kernel_file();
    const elf_segment code = elf_file(file).segments().at(0);
    EXPECT_EQ(outcome.entry, fake_firmware::LOW_MEMORY + 0x10);
    EXPECT_EQ(bytes_at(fake_firmware::LOW_MEMORY, code.p_filesz),
              bytes_at(address_of(&file[code.p_offset]), code.p_filesz));
}

TEST(stub_boot, on_bare_firmware_the_zero_page_holds_only_what_we_put_there) {
    fake_firmware firmware;
    firmware.set_load_options(u"mem_encrypt=on");
    const boot_outcome outcome = firmware.boot();
    ASSERT_EQ(outcome.status, EFI_SUCCESS);
    expect_kernel_in_place(outcome);
    EXPECT_EQ(firmware.printed(), "");
    EXPECT_THAT(firmware.calls_to("AllocatePages 0x2"), ElementsAre("AllocatePages 0x2 0x1 0x200 0x40000000"));

    const boot_params& actual = *outcome.zero_page;
    EXPECT_STREQ(at_address<char>(actual.command_line()), "mem_encrypt=on");
    const boot_params expected = {
        .ext_cmd_line_ptr = actual.ext_cmd_line_ptr,
        .efi_info = actual.efi_info,
        .alt_mem_k = 0x8000,
        .e820_entries = 2,
        .secure_boot = secure_boot_state::disabled,
        .hdr = {.root_flags = 1,
                .vid_mode = 0xffff,
                .type_of_loader = 0x21,
                .cmd_line_ptr = actual.hdr.cmd_line_ptr,
                .initrd_addr_max = 0x7fffffff,
                .xloadflags = 0x80},
        .e820_table = {{firmware.LOW_MEMORY, firmware.MEMORY_SIZE, AddressRangeMemory},
                       {firmware.HIGH_MEMORY, firmware.MEMORY_SIZE, AddressRangeMemory}},
    };
    EXPECT_THAT(bytes_of(actual), ElementsAreArray(bytes_of(expected)));
}

TEST(stub_boot, what_is_not_asked_for_is_not_done) {
    for (const std::u16string_view options : {u"", u"mem_encrypt=off"}) {
        SCOPED_TRACE(narrow(options));
        fake_firmware firmware;
        firmware.set_load_options(options);
        const fake_pci_function& bridge = firmware.add_pci_function(1, 0x0604);
        const fake_measurer& tpm = firmware.add_measurer(EFI_TCG2_PROTOCOL_GUID);
        const boot_outcome outcome = firmware.boot();
        ASSERT_EQ(outcome.status, EFI_SUCCESS);
        EXPECT_EQ(bridge.config[bridge.COMMAND], 0x0107);
        EXPECT_EQ(u16{outcome.zero_page->hdr.xloadflags}, 0);
        EXPECT_THAT(tpm.measurements, SizeIs(!options.empty()));
    }
}

TEST(stub_boot, the_kernel_may_lie_above_4_gib_while_named_files_stay_below_their_limit) {
    fake_firmware firmware;
    firmware.memory_map.front().Type = EfiBootServicesData;
    firmware.set_load_options(u"initrd=a");
    firmware.add_own_volume().files[u"a"] = {noise(100)};
    const boot_outcome outcome = firmware.boot();
    ASSERT_EQ(outcome.status, EFI_SUCCESS);
    EXPECT_EQ(outcome.entry, firmware.HIGH_MEMORY + 0x10);
    EXPECT_LE(firmware.table<initrd_table>(QUERN_EFI_INITRD_MEDIA_GUID)->initrd_address, 0x7fffffff);
}

TEST(stub_boot, a_handover_loaders_word_stands) {
    for (const char* line : {static_cast<const char*>(nullptr), "mem_encrypt=off initrd=a"}) {
        fake_firmware firmware(line);
        firmware.set_load_options(u"initrd=a");
        firmware.zero_page.secure_boot = secure_boot_state::enabled;
        firmware.zero_page.hdr.type_of_loader = 0x72;
        firmware.zero_page.hdr.xloadflags = 0x80;
        firmware.zero_page.hdr.ramdisk_size = 1234;
        const setup_header header = firmware.zero_page.hdr;

        const boot_outcome outcome = firmware.hand_over();
        ASSERT_EQ(outcome.zero_page, &firmware.zero_page);
        expect_kernel_in_place(outcome);
        EXPECT_THAT(bytes_of(firmware.zero_page.hdr), ElementsAreArray(bytes_of(header)));
        EXPECT_EQ(firmware.zero_page.secure_boot, secure_boot_state::enabled);
        EXPECT_THAT(firmware.calls_to("GetVariable SecureBoot"), IsEmpty());
        EXPECT_EQ(firmware.printed(), "");
    }
}

TEST(stub_boot, nothing_is_called_through_a_table_with_the_wrong_signature) {
    fake_firmware firmware;
    firmware.system.Hdr.Signature ^= 1;
    EXPECT_EQ(firmware.boot().status, EFI_INVALID_PARAMETER);
    EXPECT_THROW(firmware.hand_over(), machine_halted);
    EXPECT_THAT(firmware.calls, IsEmpty());
}

TEST(stub_boot, a_damaged_payload_gives_the_output_buffer_back) {
    fake_firmware firmware;
    firmware.before("AllocatePages", 1, [&] { firmware.load_payload(noise(100), {.file_size = 1, .span = 1}); });
    EXPECT_EQ(firmware.hand_over().status, EFI_LOAD_ERROR);
    EXPECT_EQ(firmware.printed(), warning("Decompression failed: Input is not in the XZ format (wrong magic bytes)") +
                                      error("Failed to decompress kernel") + error("efi_stub_entry() failed!"));
    EXPECT_TRUE(firmware.holds_nothing());
}

TEST(stub_boot, an_exit_that_returns_ends_in_a_halt) {
    fake_firmware firmware;
    firmware.fail("HandleProtocol", EFI_UNSUPPORTED);
    firmware.fail("Exit", EFI_INVALID_PARAMETER);
    EXPECT_THROW(firmware.boot(), machine_halted);
}

// Two machines that between them have everything, since some things exclude others.
struct full_machine : fake_firmware {
    explicit full_machine(bool modern) {
        give_5level_paging(*this);
        fragment_memory_map(*this, 140);
        memory_map.push_back(range(EfiUnacceptedMemoryType, 4 * GiB, GiB));
        before("ExitBootServices", 1, [this] { ++map_key; });
        variables = {{u"SecureBoot", {EFI_GLOBAL_VARIABLE, {1}}},
                     {u"MemoryOverwriteRequestControl", {MEMORY_ONLY_RESET_CONTROL_GUID, {0}}},
                     {u"RandomSeed", {RANDOM_SEED_TABLE_GUID, noise(16)}}};
        add_rng();
        add_pci_function(0, 0x0604);
        add_pci_function(1, 0x0200, noise(512));
        add_uga(640, 480);
        modern ? equip_as_modern() : equip_as_older();
    }

    void equip_as_modern() {
        set_load_options(u"efi=disable_early_pci_dma video=efifb:mode=1");
        add_display({{0, 800, 600}, {0, 1024, 768}});
        offer_initrd(initrd);
        add_measurer(EFI_CC_MEASUREMENT_PROTOCOL_GUID).logs[EFI_TCG2_EVENT_LOG_FORMAT_TCG_2] = {bytes(1)};
        add_memory_attributes();
        add_memory_acceptance();
    }

    void equip_as_older() {
        set_load_options(u"initrd=first initrd=Disk(B)/second video=efifb:list");
        add_display({{0, 800, 600}});
        add_text_to_path();
        add_own_volume().files[u"first"] = {{initrd.begin(), initrd.begin() + 100}};
        add_volume('B').files[u"second"] = {{initrd.begin() + 100, initrd.end()}};
        add_measurer(EFI_TCG2_PROTOCOL_GUID).logs[EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2] = {bytes(32), 0};
        add_dxe_services({{0, 4 * GiB, 0, EFI_MEMORY_XP, EfiGcdMemoryTypeSystemMemory}});
        system.FirmwareVendor = u"Apple";
        add_smbios({"MacBookPro15,1"}, 1);
        add_set_os(2);
    }

    // What is still allocated and yet not the kernel's.
    std::map<u64, allocation> strays() const {
        auto rest = allocations;
        const auto claim = [&](u64 address, EFI_MEMORY_TYPE type) {
            if (rest.contains(address) && rest[address].type == type) rest.erase(address);
        };
        for (const auto& [guid, content] : std::span(system.ConfigurationTable, system.NumberOfTableEntries)) {
            const bool is_initrd = guid == QUERN_EFI_INITRD_MEDIA_GUID;
            claim(address_of(content), is_initrd ? EfiLoaderData : EfiACPIReclaimMemory);
            if (is_initrd) claim(static_cast<initrd_table*>(content)->initrd_address, EfiLoaderData);
        }
        if (const boot_params* page = zero_page_pointer) {
            claim(address_of(page), EfiLoaderData);
            claim(page->command_line(), EfiLoaderData);
            for (auto* data = first_setup_data(*page); data; data = data->successor()) {
                claim(address_of(data), EfiLoaderData);
            }
        }
        claim(LOW_MEMORY, EfiLoaderCode);
        std::erase_if(rest, [](const auto& entry) { return is_trampoline(entry.first, entry.second); });
        return rest;
    }

    static bool is_trampoline(u64 address, const allocation& block) {
        return block.in_pages && block.size == 2 * PAGE_SIZE && *at_address(address + PAGE_SIZE - 1) == 0x90;
    }

    const bytes initrd = noise(3 * PAGE_SIZE);
};

TEST(stub_boot, the_steps_come_in_their_order) {
    full_machine firmware(true);
    ASSERT_EQ(firmware.boot().status, EFI_SUCCESS);
    auto call = firmware.calls.begin();
    for (const char* step :
         {"HashLogExtendEvent", "AllocatePages 0x1 0x2 0x2 0xffffffff", "AllocatePages 0x2",
          "SetMemoryAttributes 0x40000000 0x2000", "LoadFile", "HashLogExtendEvent", "GetVariable SecureBoot",
          "GetVariable MemoryOverwrite", "GetRNG", "GetEventLog", "SetMode", "GetLocation", "announce_support",
          "GetMemoryMap", "DisconnectController", "Pci.Write", "GetMemoryMap", "ExitBootServices"}) {
        call =
            std::find_if(call, firmware.calls.end(), [&](const std::string& each) { return each.starts_with(step); });
        ASSERT_NE(call++, firmware.calls.end()) << step;
    }
}

// How a run ended: the service that failed, whether that ended the boot, and the errors and warnings.
std::string summary(const std::string& call, bool booted, const std::string& printed) {
    std::string text = call.substr(0, call.find(' ')) + (booted ? " goes on" : " ends");
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("EFI stub: ERROR") || line.starts_with("EFI stub: WARNING")) {
            text += " | " + line.substr(10);
        }
    }
    return text;
}

void expect_complete(const full_machine& firmware, const boot_outcome& outcome) {
    expect_kernel_in_place(outcome);
    const boot_params& page = *outcome.zero_page;
    EXPECT_EQ(bytes_at(join_halves(page.ext_ramdisk_image, page.hdr.ramdisk_image), page.hdr.ramdisk_size),
              firmware.initrd);
    EXPECT_EQ(page.e820_entries, 128);
    EXPECT_NE(firmware.table<u8>(UNACCEPTED_MEMORY_TABLE_GUID), nullptr);
    EXPECT_NE(page.screen_info.lfb_width, 0);
}

// Fails one call of a whole boot, checks what must hold whichever it was, and sums the run up.
std::string boot_with_failure(bool modern, usize call_number) {
    full_machine firmware(modern);
    firmware.fail("", EFI_DEVICE_ERROR, call_number);
    const boot_outcome outcome = firmware.boot();
    const std::string& call = firmware.calls.at(call_number - 1);
    SCOPED_TRACE(testing::Message() << "call " << call_number << ", " << call << "\n" << firmware.printed());

    EXPECT_THAT(firmware.strays(), IsEmpty());
    EXPECT_THAT(firmware.open_objects, IsEmpty());
    if (outcome.zero_page) expect_complete(firmware, outcome);
    std::string text = summary(call, outcome.zero_page, firmware.printed());
    if (!outcome.zero_page && outcome.status != EFI_DEVICE_ERROR) text += " | status " + hex(outcome.status);
    return text;
}

// failure_outcomes.txt lists every way that such a run may end, and each of them must occur.
TEST(stub_boot, whichever_call_fails_the_boot_goes_on_or_ends_cleanly) {
    std::set<std::string> summaries;
    for (const bool modern : {true, false}) {
        const usize call_count = [&] {
            full_machine firmware(modern);
            expect_complete(firmware, firmware.boot());
            return firmware.calls.size();
        }();
        RecordProperty(modern ? "calls_when_modern" : "calls_when_older", static_cast<int>(call_count));
        for (usize number = 1; number <= call_count; ++number) summaries.insert(boot_with_failure(modern, number));
    }
    // A failure that is neither fatal nor reported needs no line.
    std::erase_if(summaries, [](const std::string& text) { return text.ends_with(" goes on"); });

    const bytes expected = read_file(FAILURE_OUTCOMES);
    std::string actual;
    for (const std::string& text : summaries) actual += text + "\n";
    EXPECT_EQ(actual, std::string(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace quern
