#include "tools/yuv420.h"

#include <gtest/gtest.h>

#include <vector>

namespace kanvo {
namespace {

TEST(Yuv420Test, ColoursGiveTheirLimitedRangeBt601Values)
{
    struct Case {
        std::uint32_t texel;
        int y, u, v;
    };
    // The top byte is ignored.
    for (const Case& c :
         {Case{0xFF000000u, 16, 128, 128}, Case{0x00FFFFFFu, 235, 128, 128}, Case{0x00FF0000u, 82, 90, 240},
          Case{0x0000FF00u, 144, 54, 34}, Case{0x000000FFu, 41, 240, 110}, Case{0x00808080u, 126, 128, 128}}) {
        const std::vector<std::uint32_t> texels(4, c.texel);
        std::vector<std::uint8_t> out(I420Bytes(2, 2));
        ToI420(texels.data(), 2, 2, 2, out.data());
        EXPECT_EQ(out,
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.y),
                                             static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.y),
                                             static_cast<std::uint8_t>(c.u), static_cast<std::uint8_t>(c.v)}))
            << std::hex << c.texel;
    }
}

TEST(Yuv420Test, OddSizesArePaddedWithBlackAndChromaIsTheMeanOfFourPixels)
{
    // 3 x 1 white, in rows of 5 texels: padded to 4 x 2.
    const std::uint32_t texels[5] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x123456, 0x654321};
    ASSERT_EQ(I420Bytes(3, 1), 4u * 2u + 2u * 2u);
    std::vector<std::uint8_t> out(I420Bytes(3, 1));
    ToI420(texels, 3, 1, 5, out.data());
    const std::vector<std::uint8_t> expected = {235, 235, 235, 16,  // the row
                                                16,  16,  16,  16,  // the padding row
                                                128, 128,           // U: white and black mix to grey
                                                128, 128};          // V
    EXPECT_EQ(out, expected);
    // Red above blue: the chroma of their mean colour.
    const std::uint32_t column[4] = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF};
    std::vector<std::uint8_t> mixed(I420Bytes(2, 2));
    ToI420(column, 2, 2, 2, mixed.data());
    EXPECT_EQ(mixed[4], 165);  // U of (128, 0, 128)
    EXPECT_EQ(mixed[5], 175);  // V
}

}  // namespace
}  // namespace kanvo
