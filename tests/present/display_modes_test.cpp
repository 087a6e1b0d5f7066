#include <gtest/gtest.h>

#include "present/framework.h"

namespace kanvo {
namespace {

TEST(DisplayModesTest, SortedFromSmallestAndFiltered)
{
    const std::vector<DisplayMode> modes = SortedDisplayModes({
        {1920, 1080, 60, 2},
        {800, 600, 75, 1},
        {640, 480, 60, 1},
        {639, 480, 60, 1},
        {640, 479, 60, 1},
        {800, 600, 60, 2},
        {800, 600, 60, 1},
        {1920, 1080, 60, 2},
        {1280, 1024, 60, 1},
    });
    const std::vector<DisplayMode> expected = {
        {640, 480, 60, 1}, {800, 600, 60, 1},   {800, 600, 75, 1},
        {800, 600, 60, 2}, {1280, 1024, 60, 1}, {1920, 1080, 60, 2},
    };
    EXPECT_EQ(modes, expected);
}

}  // namespace
}  // namespace kanvo

namespace kanvo {
namespace {

// Mouse positions of the window in back-buffer pixels: equal sizes keep them, a
// denser buffer scales them, and no size at all leaves them as they are.
TEST(WindowToBackBufferTest, Cases)
{
    struct Case {
        int value;
        int window;
        int buffer;
        int expected;
    };
    const Case cases[] = {
        {120, 800, 800, 120}, {120, 800, 1600, 240}, {799, 800, 1600, 1598}, {-3, 800, 1600, -6},
        {120, 0, 1600, 120},  {120, 800, 0, 120},    {101, 200, 100, 50},    {40000, 40000, 40000 * 2, 80000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowToBackBuffer(c.value, c.window, c.buffer), c.expected) << c.value << " " << c.window;
    }
}

}  // namespace
}  // namespace kanvo
