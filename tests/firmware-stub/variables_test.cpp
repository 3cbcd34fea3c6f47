// The steps that go by firmware variables: the Secure Boot state, the memory overwrite request and the random seed.
#include "firmware-stub/kernel_tables.h"
#include "firmware-stub/random_seed.h"
#include "firmware-stub/secure_boot.h"
#include "tests/firmware-stub/stub_test.h"

namespace quern {
namespace {

// The states here are 1 for unknown, 2 for disabled and 3 for enabled. A missing SecureBoot means
// disabled, but one of the wrong size means unknown. A missing SetupMode does not prevent enabled.
TEST(secure_boot, the_state_follows_the_variables) {
    const std::string enabled = information("UEFI Secure Boot is enabled.");
    const struct {
        bytes secure_boot, setup_mode, waiver;  // empty: absent
        // The waiver counts only as a single byte 1 without the nonvolatile attribute, the lowest
        // bit: 6 is accepted and 7 is not.
        u32 waiver_attributes;
        int state;
        std::string printed;
    } cases[] = {
        {{}, {0}, {}, 0, 2},
        {{0}, {0}, {}, 0, 2},
        {{1, 1}, {0}, {}, 0, 1, error("Could not determine UEFI Secure Boot status.")},
        {{1}, {1}, {}, 0, 2},
        {{1}, {}, {}, 0, 3, enabled},
        {{1}, {0}, {1}, 6, 2},
        {{1}, {0}, {1}, 7, 3, enabled},
        {{1}, {0}, {2}, 6, 3, enabled},
        {{1}, {0}, {1, 1}, 6, 3, enabled},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        fake_firmware firmware;
        firmware.variables = {{u"SecureBoot", {EFI_GLOBAL_VARIABLE, each.secure_boot}},
                              {u"SetupMode", {EFI_GLOBAL_VARIABLE, each.setup_mode}},
                              {u"MokSBStateRT", {MOK_VARIABLE_GUID, each.waiver, each.waiver_attributes}}};
        // Empty entries are removed so that the lookup fails, instead of finding a variable of
        // size 0.
        std::erase_if(firmware.variables, [](const auto& entry) { return entry.second.content.empty(); });
        EXPECT_EQ(static_cast<int>(get_secure_boot_state()), each.state);
        EXPECT_EQ(firmware.printed(), each.printed);
    }
}

TEST(memory_overwrite, is_requested_only_of_firmware_that_knows_it) {
    fake_firmware firmware;
    // Without the control variable the request fails and must not create one.
    EXPECT_EQ(request_memory_overwrite(), EFI_NOT_FOUND);
    EXPECT_THAT(firmware.variables, IsEmpty());

    // The reference is to the entry in the map, so it shows what the request writes: a single byte
    // in place of two.
    auto& control = firmware.variables[u"MemoryOverwriteRequestControl"] = {MEMORY_ONLY_RESET_CONTROL_GUID, {0, 0}};
    EXPECT_EQ(request_memory_overwrite(), EFI_SUCCESS);
    EXPECT_THAT(control.content, ElementsAre(1));
    EXPECT_EQ(control.attributes, 7);
}

// An RNG, a variable of five 'v' and an earlier table of 'e'.
struct seed_machine : fake_firmware {
    explicit seed_machine(u32 earlier_size = 3) {
        variables[u"RandomSeed"] = {RANDOM_SEED_TABLE_GUID, bytes(5, 'v')};
        // A seed table is a 32-bit size followed by that many bytes.
        set_table(RANDOM_SEED_TABLE_GUID,
                  allocate_pool(EfiACPIReclaimMemory, joined({bytes_of(earlier_size), bytes(earlier_size, 'e')})));
    }

    const random_seed_table& installed() const { return *table<random_seed_table>(RANDOM_SEED_TABLE_GUID); }
    std::string seed() const { return {installed().seed(), installed().seed() + installed().seed_bytes}; }

    // Initialized before the constructor's body runs, so each seed_machine has an RNG unless a
    // test makes it fail.
    fake_rng& rng = add_rng();
};

const std::string RAW_BYTES(32, 'r');

// The seed is made of 32 RNG bytes, then the variable, then the earlier table, for which 512 bytes
// is the largest size taken. The variable is deleted, and the old table is zeroed behind its size
// field before it is freed.
TEST(random_seed, joins_its_three_sources_and_leaves_none_to_be_used_again) {
    seed_machine firmware(512);
    EXPECT_EQ(install_random_seed_table(), EFI_SUCCESS);
    EXPECT_EQ(firmware.seed(), RAW_BYTES + "vvvvv" + std::string(512, 'e'));
    EXPECT_THAT(firmware.variables, IsEmpty());
    EXPECT_THAT(firmware.freed_pool, ElementsAre(joined({bytes_of(u32{512}), bytes(512)})));
}

TEST(random_seed, the_variable_alone_is_enough) {
    seed_machine firmware(0);
    firmware.fail("LocateProtocol", EFI_NOT_FOUND);
    EXPECT_EQ(install_random_seed_table(), EFI_SUCCESS);
    EXPECT_EQ(firmware.seed(), "vvvvv");
}

// The sources that remain move up without a gap. A variable that cannot be deleted is not used,
// since the next boot would find the same bytes again. If it grows after its size was read, it no
// longer fits and is left out.
TEST(random_seed, a_source_that_fails_leaves_no_gap_and_no_trace) {
    const struct {
        const char* name;
        std::function<void(seed_machine&)> prepare;
        std::string seed;
    } cases[] = {
        {"no raw algorithm", [](auto& it) { it.rng.has_raw_algorithm = false; }, std::string(32, 'd') + "vvvvveee"},
        {"a broken RNG", [](auto& it) { it.fail("GetRNG", EFI_DEVICE_ERROR); }, "vvvvveee"},
        {"a variable that stays", [](auto& it) { it.fail("SetVariable", EFI_DEVICE_ERROR); }, RAW_BYTES + "eee"},
        {"a variable that grows beyond the buffer",
         [](auto& it) { it.before("GetVariable", 2, [&it] { it.variables[u"RandomSeed"].content.resize(999); }); },
         RAW_BYTES + "eee"},
    };
    for (const auto& [name, prepare, seed] : cases) {
        SCOPED_TRACE(name);
        seed_machine firmware;
        prepare(firmware);
        EXPECT_EQ(install_random_seed_table(), EFI_SUCCESS);
        EXPECT_EQ(firmware.seed(), seed);
        // The buffer has room for all 40 bytes. Beyond the seed, bytes of a dropped source such as
        // a stray "v" would fail here, so they must have been wiped.
        EXPECT_THAT(bytes_at(address_of(firmware.installed().seed()) + seed.size(), 32 + 5 + 3 - seed.size()),
                    Each(testing::AnyOf(0, firmware.DIRT)));
        EXPECT_EQ(firmware.printed(), "");
    }
}

TEST(random_seed, an_oversized_earlier_table_is_neither_used_nor_freed) {
    seed_machine firmware(513);
    EXPECT_EQ(install_random_seed_table(), EFI_SUCCESS);
    EXPECT_EQ(firmware.seed(), RAW_BYTES + "vvvvv");
    EXPECT_THAT(firmware.freed_pool, IsEmpty());
}

// The earlier seed alone is not enough for a new table: if both the RNG and the variable fail, the
// install fails too. In each case the old table stays in force.
TEST(random_seed, after_a_failure_the_earlier_table_stands_and_ours_is_wiped) {
    const std::string no_memory = warning("Failed to allocate memory for RNG seed.");
    const std::string no_seed = warning("Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"AllocatePool"}, no_memory}, {{"GetRNG", "SetVariable"}, no_seed}, {{"InstallConfigurationTable"}, no_seed}};
    for (const auto& [services, message] : cases) {
        SCOPED_TRACE(services[0]);
        seed_machine firmware;
        for (const std::string& service : services) firmware.fail(service, EFI_DEVICE_ERROR);
        EXPECT_TRUE(failed(install_random_seed_table()));
        EXPECT_EQ(firmware.seed(), "eee");
        // Holds for each buffer that was freed, and also if none was.
        EXPECT_THAT(firmware.freed_pool, Each(Each(0)));
        EXPECT_EQ(firmware.printed(), message + "EFI stub: WARNING: Retaining bootloader-supplied seed only");
    }
}

// The claimed 4 GiB - 32 bytes and the 32 from the RNG add up to 2^32, which a 32-bit count would
// turn into 0. The sum has to be refused before anything is allocated.
TEST(random_seed, a_variable_too_large_to_count_is_refused) {
    seed_machine firmware;
    struct huge {
        static EFIAPI efi_status variable(const char16_t*, const efi_guid*, u32*, usize* size, void*) {
            *size = 4 * GiB - 32;
            return EFI_BUFFER_TOO_SMALL;
        }
    };
    // Replaces the service itself, so no variable of that size has to exist.
    firmware.system.RuntimeServices->GetVariable = huge::variable;
    EXPECT_EQ(install_random_seed_table(), EFI_OUT_OF_RESOURCES);
    EXPECT_THAT(firmware.calls_to("AllocatePool"), IsEmpty());
}

// Unlike the seed, which prefers the raw algorithm and its "r" bytes, this call gets "d". Without
// an RNG it reports EFI_NOT_FOUND.
TEST(random_seed, plain_bytes_come_from_the_default_algorithm) {
    fake_firmware firmware;
    bytes buffer(3);
    EXPECT_EQ(rng_get_bytes(buffer.size(), buffer.data()), EFI_NOT_FOUND);
    firmware.add_rng();
    EXPECT_EQ(rng_get_bytes(buffer.size(), buffer.data()), EFI_SUCCESS);
    EXPECT_THAT(buffer, Each('d'));
}

}  // namespace
}  // namespace quern
