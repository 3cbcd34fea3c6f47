#include "firmware-stub/initrd.h"

#include "firmware-stub/file_loader.h"
#include "firmware-stub/options.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

using namespace std::string_literals;

const std::string FROM_FILES = information("Loaded initrd from command line option");

std::string load_error(efi_status status) { return error("Failed to load initrd: " + hex(status)); }

// The image's own volume and one more, each with a few files.
struct initrd_machine : fake_firmware {
    explicit initrd_machine(std::u16string_view options) {
        set_load_options(options);
        add_text_to_path();
        for (const char16_t* name : {u"a", u"b", u"dir\\c", u"tab\tname"}) own.files[name] = {content_of(name)};
        own.files[u"empty"] = {};
        own.files[u"large"] = {noise(5 * MiB / 2)};
        add_volume('B').files[u"a"] = {content_of(u"B:a")};
    }

    static bytes content_of(std::u16string_view name) { return joined({bytes_of_text("<" + narrow(name) + ">")}); }

    efi_status obtain(u64 soft_limit = INITRD_ADDRESS_MAX) {
        const efi_status status = obtain_initrd(&image, soft_limit, UINT64_MAX, &published);
        EXPECT_EQ(table<initrd_table>(QUERN_EFI_INITRD_MEDIA_GUID), published);
        EXPECT_THAT(allocations, SizeIs(published ? 2 : 0));
        EXPECT_THAT(open_objects, IsEmpty());
        return status;
    }

    bytes initrd() const { return published ? bytes_at(published->initrd_address, published->initrd_length) : bytes(); }

    fake_volume& own = add_own_volume();
    const initrd_table* published = nullptr;
};

TEST(initrd, an_offer_wins_over_files_and_is_measured) {
    initrd_machine firmware(u"initrd=a");
    const bytes content = noise(5000);
    firmware.offer_initrd(content);
    const fake_measurer& tpm = firmware.add_measurer(EFI_TCG2_PROTOCOL_GUID);
    EXPECT_EQ(firmware.obtain(), EFI_SUCCESS);
    EXPECT_EQ(firmware.initrd(), content);
    EXPECT_GE(firmware.published->initrd_address, firmware.HIGH_MEMORY);
    EXPECT_EQ(tpm.measurements.at(0).data, content);
    EXPECT_EQ(firmware.printed(), information("Loaded initrd from QUERN_EFI_INITRD_MEDIA_GUID device path") +
                                      information("Measured initrd data into PCR 9"));
}

TEST(initrd, noinitrd_declines_even_an_offer) {
    initrd_machine firmware(u"initrd=a");
    firmware.offer_initrd(noise(10));
    opt_noinitrd = true;
    EXPECT_EQ(firmware.obtain(), EFI_SUCCESS);
    EXPECT_THAT(firmware.calls, IsEmpty());
}

TEST(initrd, an_offer_that_succeeds_without_a_buffer_is_an_error) {
    initrd_machine firmware(u"initrd=a");
    firmware.offer_initrd({});
    EXPECT_EQ(firmware.obtain(), EFI_LOAD_ERROR);
    EXPECT_EQ(firmware.printed(), load_error(EFI_LOAD_ERROR));
}

TEST(initrd, an_offer_that_finds_no_memory_is_not_replaced_by_files) {
    initrd_machine firmware(u"initrd=a");
    firmware.offer_initrd(noise(10));
    firmware.fail("AllocatePages", EFI_NOT_FOUND);
    EXPECT_EQ(firmware.obtain(), EFI_NOT_FOUND);
    EXPECT_EQ(firmware.printed(), load_error(EFI_NOT_FOUND));
}

TEST(initrd, the_pages_go_back_whole_whatever_size_the_second_answer_gives) {
    for (const usize later_size : {PAGE_SIZE, 9 * PAGE_SIZE}) {
        initrd_machine firmware(u"");
        fake_initrd_source& source = firmware.offer_initrd(noise(3 * PAGE_SIZE));
        firmware.before("LoadFile", 2, [&] { source.content.resize(later_size); });
        firmware.fail("InstallConfigurationTable", EFI_DEVICE_ERROR);
        EXPECT_EQ(firmware.obtain(), later_size == PAGE_SIZE ? EFI_DEVICE_ERROR : EFI_LOAD_ERROR);
        EXPECT_THAT(firmware.calls_to("FreePages"), ElementsAre(testing::EndsWith(" 0x3")));
    }
}

TEST(initrd, named_files_are_found_and_laid_back_to_back) {
    const std::u16string longest(255, 'n');
    const std::pair<std::u16string, const char*> cases[] = {
        {u"quiet initrd=", ""},
        {u"initrd=empty", ""},
        {u"initrd=a initrd=empty initrd=b", "<a><b>"},
        {u"noinitrd=a\ninitrd=b\0-- initrd=a"s, "<a><b><a>"},
        {u"initrd=/\\dir/c initrd=tab\tname", "<dir\\c><tab\tname>"},
        {u"initrd=Disk(B)/a initrd=a", "<B:a><a>"},
        {u"initrd=" + longest + u"initrd=b", "!<b>"},
    };
    for (const auto& [options, content] : cases) {
        SCOPED_TRACE(narrow(options));
        initrd_machine firmware(options);
        firmware.own.files[longest] = {{'!'}};
        EXPECT_EQ(firmware.obtain(), EFI_SUCCESS);
        EXPECT_THAT(firmware.initrd(), ElementsAreArray(std::string_view(content)));
        EXPECT_EQ(firmware.printed(), *content != '\0' ? FROM_FILES : "");
    }
}

TEST(initrd, of_a_whole_boot_option_only_the_data_names_files) {
    // Active, with a description and a path that is only its end.
    initrd_machine firmware(u"\1\0\4initrd=b\0\xff7f\4initrd=a"s);
    EXPECT_EQ(firmware.obtain(), EFI_SUCCESS);
    EXPECT_EQ(firmware.initrd(), firmware.content_of(u"a"));
}

TEST(initrd, files_are_read_in_pieces_unless_told_otherwise) {
    using reads = std::vector<std::string>;
    for (const bool whole : {false, true}) {
        initrd_machine firmware(u"initrd=a initrd=large");
        opt_nochunk = whole;
        EXPECT_EQ(firmware.obtain(), EFI_SUCCESS);
        EXPECT_TRUE(firmware.initrd() == joined({firmware.content_of(u"a"), firmware.own.files[u"large"].content}));
        EXPECT_EQ(firmware.calls_to("Read"), whole ? reads({"Read 3", "Read 2621440"})
                                                   : reads({"Read 3", "Read 1048576", "Read 1048576", "Read 524288"}));
    }
}

TEST(initrd, files_go_above_the_soft_limit_only_for_lack_of_room) {
    for (const u64 room : {4 * MiB, MiB}) {
        initrd_machine firmware(u"initrd=large");
        EXPECT_EQ(firmware.obtain(firmware.LOW_MEMORY + room), EFI_SUCCESS);
        EXPECT_EQ(firmware.published->initrd_address >= firmware.HIGH_MEMORY, room == MiB);
    }
}

TEST(initrd, a_file_that_cannot_be_had_ends_with_its_message_and_nothing_held) {
    const struct {
        std::u16string second_name;
        u64 claimed_size;  // of the file "liar", which has two pages
        efi_status status;
        std::string message;
    } cases[] = {
        {u"dir/none", 0, EFI_NOT_FOUND, error("Failed to open file: dir\\none")},
        {u"dir/folder", 0, EFI_NOT_FOUND, error("Failed to open file: dir\\folder")},
        {u"Disk(B)", 0, EFI_LOAD_ERROR, warning("Unexpected device path node type: (7f, ff)")},
        {u"liar", 5 * PAGE_SIZE, EFI_END_OF_FILE, error("Failed to read file")},
        // The total wraps, and then only its page count.
        {u"liar", UINT64_MAX, EFI_OUT_OF_RESOURCES, error("Failed to allocate memory for files")},
        {u"liar", UINT64_MAX - 100, EFI_OUT_OF_RESOURCES, error("Failed to allocate memory for files")},
    };
    for (const auto& [second_name, claimed_size, status, message] : cases) {
        SCOPED_TRACE(message);
        initrd_machine firmware(u"initrd=a initrd=" + second_name);
        firmware.own.files[u"liar"] = {noise(2 * PAGE_SIZE), claimed_size};
        firmware.own.files[u"dir\\folder"] = {.content = noise(100), .attribute = 0x10};
        EXPECT_EQ(firmware.obtain(), status);
        EXPECT_EQ(firmware.printed(), message + load_error(status));
    }
}

TEST(initrd, a_file_that_fails_never_passes_for_no_initrd) {
    const std::pair<const char*, efi_status> cases[] = {
        {"Open", EFI_UNSUPPORTED}, {"Open", EFI_NOT_READY}, {"GetInfo", EFI_UNSUPPORTED},  {"GetInfo", EFI_NOT_READY},
        {"Read", EFI_UNSUPPORTED}, {"Read", EFI_NOT_READY}, {"OpenVolume", EFI_NOT_READY},
    };
    for (const auto& [service, status] : cases) {
        SCOPED_TRACE(service + (" " + hex(status)));
        initrd_machine firmware(u"initrd=a initrd=b");
        firmware.fail(service, status, 2);
        EXPECT_EQ(firmware.obtain(), EFI_LOAD_ERROR);
    }
}

TEST(initrd, a_volume_that_is_not_there_leaves_the_name_to_our_own) {
    initrd_machine firmware(u"initrd=Disk(B)/a");
    firmware.fail("OpenVolume", EFI_NOT_FOUND);
    EXPECT_EQ(firmware.obtain(), EFI_SUCCESS);
    EXPECT_EQ(firmware.initrd(), firmware.content_of(u"a"));
    EXPECT_EQ(firmware.printed(), error("Failed to open volume") + FROM_FILES);
}

TEST(initrd, without_any_file_system_the_boot_goes_on) {
    fake_firmware firmware;
    firmware.set_load_options(u"initrd=a");
    EXPECT_EQ(obtain_initrd(&firmware.image, UINT64_MAX, UINT64_MAX, nullptr), EFI_SUCCESS);
    EXPECT_EQ(firmware.printed(), error("Failed to handle fs_proto"));
    EXPECT_EQ(load_files_from_option(firmware.image, {}, 0, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace quern
