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
