/*
 * Checks the millisecond counter against the boot clock, and that differences survive its 32-bit
 * wrap.
 */
#include <gtest/gtest.h>

#include <time.h>

#include "os/ticks.h"

namespace kanvo {
namespace {

TEST(TicksTest, CountsMillisecondsSinceBoot)
{
    timespec boot{};
    ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &boot), 0);
    const std::uint32_t expected = static_cast<std::uint32_t>(boot.tv_sec * 1000ull + boot.tv_nsec / 1000000);
    EXPECT_LE(TicksSince(TickCount(), expected), 1000u);
}

TEST(TicksTest, DifferenceCrossesTheWrap)
{
    // 0xFFFFFFF0 is 16 below the wrap, so 16 + 5 = 21.
    EXPECT_EQ(TicksSince(5u, 0xFFFFFFF0u), 21u);
    EXPECT_EQ(TicksSince(1000u, 0u), 1000u);
}

}  // namespace
}  // namespace kanvo
