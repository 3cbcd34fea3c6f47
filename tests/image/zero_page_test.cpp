/*
 * Checks that clear_stale_zero_page_fields goes by the sentinel byte at 0x1ef: zero leaves the
 * page as it is, 0xff has a fixed set of ranges cleared.
 */
#include "tests/support/fake_machine.h"
#include "tests/support/kernel_builder.h"

namespace quern {
namespace {

bytes after_clearing(const bytes& page) {
    auto zero_page = load<boot_params>(page.data());
    clear_stale_zero_page_fields(zero_page);
    return {bytes_of(zero_page).begin(), bytes_of(zero_page).end()};
}

TEST(zero_page, the_sentinel_decides_whether_stale_bytes_are_cleared) {
    bytes page = noise(sizeof(boot_params));
    page[0x1ef] = 0;
    EXPECT_EQ(after_clearing(page), page);

    page[0x1ef] = 0xff;
    bytes expected = page;
    // Each range excludes its end. The sentinel lies in 0x1ed to 0x1f1 and is therefore cleared as
    // well.
    const std::pair<int, int> stale[] = {{0x054, 0x058}, {0x070, 0x080}, {0x0c0, 0x13c}, {0x140, 0x1c0}, {0x1eb, 0x1ec},
                                         {0x1ed, 0x1f1}, {0x26c, 0x290}, {0xcd0, 0xd00}, {0xeec, 0x1000}};
    for (const auto& [start, end] : stale) std::fill(expected.begin() + start, expected.begin() + end, 0);
    EXPECT_EQ(after_clearing(page), expected);
}

}  // namespace
}  // namespace quern
