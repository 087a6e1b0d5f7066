#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "raster/surface.h"

namespace kanvo {
namespace {

TEST(SurfaceTest, IsRowMajorFromTheTopAndKeepsTheUnusedByteZero)
{
    Surface surface(3, 2);
    EXPECT_EQ(surface.GetWidth(), 3);
    EXPECT_EQ(surface.GetHeight(), 2);
    EXPECT_EQ(surface.GetPixel(2, 1), 0u);  // starts black

    surface.Clear(0xFF123456u);  // alpha is not stored
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(surface.Pixels()[i], 0x00123456u);
    }
    surface.SetPixel(2, 0, 0xAB010203u);
    surface.SetPixel(0, 1, 0x00040506u);
    EXPECT_EQ(surface.Pixels()[2], 0x00010203u);
    EXPECT_EQ(surface.Pixels()[3], 0x00040506u);  // row 1 starts after 3 texels
    EXPECT_EQ(surface.GetPixel(2, 0), 0x00010203u);
}

TEST(SurfaceTest, BadSizesAndOutsideTexelsAreInvalidArguments)
{
    for (auto [width, height] :
         {std::pair{0, 1}, {1, 0}, {-5, 10}, {10, -5}, {Surface::kMaxSide + 1, 1}, {1, Surface::kMaxSide + 1}}) {
        try {
            Surface surface(width, height);
            FAIL() << "accepted " << width << " x " << height;
        } catch (const ResultError& error) {
            EXPECT_EQ(error.code(), kInvalidArg);
            EXPECT_NE(std::string(error.what()).find("surface size"), std::string::npos);
        }
    }
    Surface surface(4, 3);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}}) {
        try {
            (void)surface.GetPixel(x, y);
            FAIL() << "read outside at " << x << ", " << y;
        } catch (const ResultError& error) {
            EXPECT_EQ(error.code(), kInvalidArg);
        }
        EXPECT_THROW(surface.SetPixel(x, y, 0), ResultError);
    }
}

// Every alpha against every source/destination channel pair, three pairs a call (one
// per channel): each result must be the integer nearest to
// (src * a + dst * (255 - a)) / 255, i.e. within 127.5 / 255 of it.
TEST(SurfaceTest, BlendRoundsExactlyForEveryAlphaAndChannelPair)
{
    int mismatches = 0;
    for (std::uint32_t a = 0; a < 256 && mismatches == 0; ++a) {
        for (std::uint32_t pair = 0; pair < 65536; pair += 3) {
            std::uint32_t src = 0, dst = 0;
            for (std::uint32_t channel = 0; channel < 3; ++channel) {
                const std::uint32_t p = (pair + channel) & 0xFFFFu;
                src |= (p >> 8) << (8 * channel);
                dst |= (p & 0xFFu) << (8 * channel);
            }
            const std::uint32_t got = BlendOver(dst, (a << 24) | src);
            for (std::uint32_t shift = 0; shift <= 16; shift += 8) {
                const std::int64_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
                const std::int64_t blended = (got >> shift) & 0xFF;
                const std::int64_t numerator = s * a + d * (255 - a);
                if (2 * std::abs(numerator - 255 * blended) > 255 && ++mismatches < 5) {
                    ADD_FAILURE() << "alpha " << a << ": " << s << " over " << d << " gave " << blended;
                }
            }
            if ((got >> 24) != 0 && ++mismatches < 5) {
                ADD_FAILURE() << "top byte written as " << (got >> 24);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(SurfaceTest, BlendValuesOfTheStrokeAlphas)
{
    struct Case {
        std::uint32_t dst;
        std::uint32_t argb;
        std::uint32_t want;
    };
    const Case cases[] = {
        {0x00000000u, 0x00FFFFFFu, 0x00000000u},  // alpha 0 keeps the target
        {0x00123456u, 0x00FFFFFFu, 0x00123456u},
        {0x00123456u, 0xFFABCDEFu, 0x00ABCDEFu},  // alpha 255 replaces it
        {0x00FFFFFFu, 0xFF000000u, 0x00000000u},
        // alpha 128: 255 over 0 -> 128, 0 over 255 -> 127, 30 over 200 -> 114.67 -> 115
        {0x0000FFC8u, 0x80FF001Eu, 0x00807F73u},
        // 1 over 0 -> 0.502 -> 1, 0 over 1 -> 0.498 -> 0, 128 over 0 -> 64.25 -> 64
        {0x00000100u, 0x80010080u, 0x00010040u},
        // alpha 160: 200 over 100 -> 162.75 -> 163; 0 over 255 -> 95; 48 over 255 -> 125.1
        {0x0064FFFFu, 0xA0C80030u, 0x00A35F7Du},
        // alpha 64 (the wipe's white): over 0 -> 64, over 10 -> 71.49 -> 71, over 200 -> 214
        {0x00000AC8u, 0x40FFFFFFu, 0x004047D6u},
        // the top byte of the target is ignored and written as 0x00
        {0xAB000AC8u, 0x40FFFFFFu, 0x004047D6u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlendOver(c.dst, c.argb), c.want) << std::hex << c.dst << " under " << c.argb;
    }
}

TEST(SurfaceTest, RunsBlendEveryTexelAsOneTexelIsBlended)
{
    // Every destination value under every source value at every alpha, in runs of
    // every length up to 40 (the vector paths and the texels after them), the top
    // byte of the destination set to show it is ignored.
    std::vector<std::uint32_t> run(256 + 40);
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (std::uint32_t source = 0; source < 256; source += 1) {
            const std::uint32_t argb = alpha << 24 | source << 16 | (255 - source) << 8 | (source * 7 & 0xFF);
            const SourceOverBlend blend(argb);
            for (std::uint32_t d = 0; d < run.size(); ++d) {
                const std::uint32_t v = d & 0xFF;
                run[d] = 0xA5000000u | v << 16 | (v * 3 & 0xFF) << 8 | (255 - v);
            }
            const std::vector<std::uint32_t> before = run;
            const int length = static_cast<int>((alpha + source) % 41);
            blend.ApplyToRun(run.data(), 256 + length);
            for (std::size_t d = 0; d < run.size(); ++d) {
                const std::uint32_t expected = d < 256u + length ? blend.Apply(before[d]) : before[d];
                ASSERT_EQ(run[d], expected) << "alpha " << alpha << ", source " << source << ", texel " << d;
            }
        }
    }
}

}  // namespace
}  // namespace kanvo
