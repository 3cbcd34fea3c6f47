// Every way in, with every shape of kernel. The demo kernel sums its own bytes and clears its whole tail.
#include <gmock/gmock.h>

#include "tests/boot/bios_loader.h"
#include "tests/boot/protected_mode_loader.h"
#include "tests/boot/uefi_loader.h"

namespace quern {
namespace {

struct road {
    const char* name;
    command_words (*arguments)(const emulator& machine, const test_image& image);
    const char* loader_type;  // which shows that the kernel came this way
};

// The mode is a template argument because road::arguments is a plain function pointer, which has
// no room for a captured value: each instance is a separate function of just that type.
template <protected_mode_loader::entry_mode mode>
command_words loaded_at_the_output(const emulator& machine, const test_image& image) {
    return protected_mode_loader(image, mode, KERNEL_LINK_BASE).arguments(machine);
}

// handover_arguments has two further parameters with defaults, which a pointer to it would lose,
// so a lambda without captures calls it and converts to the pointer. Three roads share 0xff, since
// protected_mode_loader and handover_arguments both write that value into type_of_loader.
const road roads[] = {
    {"real_mode", [](const auto& machine, const auto& image) { return bios_arguments(machine, image); }, "0xb0"},
    {"32bit", loaded_at_the_output<protected_mode_loader::in_32bit_mode>, "0xff"},
    {"64bit", loaded_at_the_output<protected_mode_loader::with_4level_paging>, "0xff"},
    {"pe", pe_arguments, "0x21"},
    {"handover", [](const auto& machine, const auto& image) { return handover_arguments(machine, image); }, "0xff"},
};

struct kernel {
    const char* name;
    kernel_kind kind;
};

const kernel kernels[] = {
    {"tiny", kernel_kind::tiny},
    {"incompressible", kernel_kind::incompressible},
    {"long_tail", kernel_kind::long_tail},
};

// These name the cases.
void PrintTo(const road& way, std::ostream* stream) { *stream << way.name; }
void PrintTo(const kernel& shape, std::ostream* stream) { *stream << shape.name; }

using every_road = testing::TestWithParam<std::tuple<road, kernel>>;

TEST_P(every_road, starts_the_kernel_intact) {
    const auto& [way, shape] = GetParam();
    const test_image image = make_test_image(shape.kind);
    emulator machine;
    machine.start(way.arguments(machine, image));
    ASSERT_TRUE(machine.finishes());
    EXPECT_THAT(machine.console(), testing::ContainsRegex(image.intact_kernel_line()));
    EXPECT_THAT(machine.console(), testing::HasSubstr("loader: type " + std::string(way.loader_type)));
}

// Five roads by three kernels give 15 cases, each with an emulator of its own. The empty first
// argument leaves the suite without a prefix.
INSTANTIATE_TEST_SUITE_P(, every_road, testing::Combine(testing::ValuesIn(roads), testing::ValuesIn(kernels)));

}  // namespace
}  // namespace quern
