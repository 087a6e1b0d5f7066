/*
 * Sprites and triangles are drawn into a MemoryPresenter and single pixels of its frame are
 * compared with colours worked out by hand. Most tests follow one path: create a texture, upload
 * its texels, clear, draw, then read the pixels back. SpriteDestination is tested by itself first,
 * because it gives the rectangle arithmetic behind the positions checked later. The last test
 * covers sizes that must be refused.
 */
#include "present/memory_presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/result.h"
#include "present/sprite_geometry.h"

namespace kanvo {
namespace {

// Rows follow each other without padding, so the index is y * width + x. The expected values have
// a zero top byte, even where the clear colour had 0xFF there.
std::uint32_t At(MemoryPresenter& p, int x, int y)
{
    return p.ReadPixels()[static_cast<std::size_t>(y * p.Width() + x)];
}

// Shift 16 picks red, 8 green and 0 blue.
int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST(SpriteDestinationTest, ScalesThenTranslatesAndRoundsBothEdges)
{
    struct Case {
        Rect source;
        SpriteTransform transform;
        Rect expected;
    };
    // Both edges are rounded, not the size. In the last row 3 * 1.5 = 4.5, so x runs from 0.25 to
    // 4.75, rounded to 0 and 5, while y runs from 0.75 to 5.25, rounded to 1 and 5: equal sides
    // end up 5 wide and 4 high.
    const Case cases[] = {
        {{0, 0, 256, 256}, {1.0f, 1.0f, 0.0f, 0.0f}, {0, 0, 256, 256}},
        {{10, 20, 30, 60}, {2.0f, 0.5f, 5.0f, 7.0f}, {5, 7, 45, 27}},        // the source's place is not used
        {{15, 0, 16, 20}, {0.0f, 1.0f, 100.0f, 50.0f}, {100, 50, 100, 70}},  // zero width
        {{0, 0, 20, 20}, {1.0f, 1.0f, 10.4f, 4294967296.0f}, {10, 1 << 28, 30, 1 << 28}},  // far off: clamped
        {{0, 0, 3, 3}, {1.5f, 1.5f, 0.25f, 0.75f}, {0, 1, 5, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpriteDestination(c.source, c.transform), c.expected) << c.expected.left << "," << c.expected.top;
    }
}

TEST(MemoryPresenterTest, OpaqueTextureIgnoresTheTopByteAndFillsItsDestination)
{
    MemoryPresenter p(64, 48);
    auto texture = p.CreateTexture(2, 2, TextureUse::kStreamingOpaque);
    // Top byte 0: would be fully transparent if it were taken as alpha.
    const std::uint32_t texels[] = {0x00FF0000u, 0x00FF0000u, 0x00FF0000u, 0x00FF0000u};
    p.UpdateTexture(*texture, texels, 2);
    p.Clear(0xFF0000FFu);
    // Two texels scaled by 10 cover 20 pixels, so the sprite spans x 5 to 24 and y 7 to 26; the
    // checks below sit on both sides of those limits.
    p.DrawSprite(*texture, Rect{0, 0, 2, 2}, SpriteTransform{10.0f, 10.0f, 5.0f, 7.0f});
    p.Present();
    EXPECT_EQ(At(p, 5, 7), 0xFF0000u);
    EXPECT_EQ(At(p, 24, 26), 0xFF0000u);
    EXPECT_EQ(At(p, 4, 7), 0x0000FFu);    // left of it: the clear colour
    EXPECT_EQ(At(p, 25, 27), 0x0000FFu);  // one past its far corner
    EXPECT_EQ(p.Viewport().width, 64);
    EXPECT_EQ(p.Viewport().height, 48);
}

TEST(MemoryPresenterTest, SourceOnePastTheEdgeSamplesTheEdge)
{
    MemoryPresenter p(40, 40);
    auto texture = p.CreateTexture(4, 4, TextureUse::kStreamingOpaque);
    std::vector<std::uint32_t> texels(16, 0x00FFFFFFu);
    p.UpdateTexture(*texture, texels.data(), 4);
    p.Clear(0xFF000000u);
    // The source is 5 x 5 on a 4 x 4 texture; scaled by 8 it fills the 40 x 40 frame exactly, the
    // last 8 pixels each way lying past the texture.
    p.DrawSprite(*texture, Rect{0, 0, 5, 5}, SpriteTransform{8.0f, 8.0f, 0.0f, 0.0f});
    const auto pixels = p.ReadPixels();
    // The whole 40 x 40 destination is white: no black seeps in from past the edge.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * 40 + x)], 0xFFFFFFu) << x << "," << y;
        }
    }
}

TEST(MemoryPresenterTest, AlphaTextureBlendsSourceOverInverseSource)
{
    struct Case {
        std::uint32_t texel;
        std::uint32_t background;
        int expectedRed;  // tolerance 2
    };
    // Alpha 0x80 is 128 of 255: red over black gives 128, and black over white leaves 255 - 128 =
    // 127. The tolerance allows for rounding in the blend.
    const Case cases[] = {
        {0xFFFF0000u, 0xFF000000u, 255},  // opaque red covers
        {0x00FF0000u, 0xFF000000u, 0},    // transparent leaves the background
        {0x80FF0000u, 0xFF000000u, 128},  // half over black
        {0x80000000u, 0xFFFFFFFFu, 127},  // half black over white
    };
    for (const Case& c : cases) {
        MemoryPresenter p(8, 8);
        auto texture = p.CreateTexture(1, 1, TextureUse::kStaticAlpha);
        p.UpdateTexture(*texture, &c.texel, 1);
        p.Clear(c.background);
        p.DrawSprite(*texture, Rect{0, 0, 1, 1}, SpriteTransform{8.0f, 8.0f, 0.0f, 0.0f});
        EXPECT_NEAR(Channel(At(p, 4, 4), 16), c.expectedRed, 2) << std::hex << c.texel;
    }
}

TEST(MemoryPresenterTest, LinearFilteringBlendsNeighbouringTexels)
{
    MemoryPresenter p(64, 1);
    auto texture = p.CreateTexture(2, 1, TextureUse::kStreamingOpaque);
    const std::uint32_t texels[] = {0x00000000u, 0x00FFFFFFu};
    p.UpdateTexture(*texture, texels, 2);
    // The sprite covers the whole frame, so no clear is needed. Each texel is 32 pixels wide with
    // its centre at x = 16 or 48, which puts x = 32 halfway between black and white.
    p.DrawSprite(*texture, Rect{0, 0, 2, 1}, SpriteTransform{32.0f, 1.0f, 0.0f, 0.0f});
    // Between the two texel centres the grey rises steadily instead of jumping.
    const int middle = Channel(At(p, 32, 0), 8);
    EXPECT_GT(middle, 60);
    EXPECT_LT(middle, 195);
    EXPECT_LT(Channel(At(p, 24, 0), 8), middle);
    EXPECT_GT(Channel(At(p, 40, 0), 8), middle);
}

TEST(MemoryPresenterTest, TrianglesWithCornerColoursAndClip)
{
    MemoryPresenter p(20, 20);
    p.Clear(0xFF000000u);
    const Rect clip{0, 0, 10, 20};
    p.SetClip(&clip);
    const PresenterVertex quad[] = {
        {0, 0, 0xFF00FF00u, 0, 0}, {20, 0, 0xFF00FF00u, 0, 0},  {20, 20, 0xFF00FF00u, 0, 0},
        {0, 0, 0xFF00FF00u, 0, 0}, {20, 20, 0xFF00FF00u, 0, 0}, {0, 20, 0xFF00FF00u, 0, 0},
    };
    // Two triangles form a square over the whole frame, and the null texture leaves only the
    // corner colours. Pixel (15, 10) lies inside the square, so only the clip can keep it black.
    p.DrawTriangles(quad, 6, nullptr);
    p.SetClip(nullptr);
    EXPECT_EQ(At(p, 5, 10), 0x00FF00u);
    EXPECT_EQ(At(p, 15, 10), 0x000000u);  // outside the clip
    // Four vertices do not make whole triangles, so the count must be refused.
    EXPECT_THROW(p.DrawTriangles(quad, 4, nullptr), ResultError);
}

TEST(MemoryPresenterTest, BadSizesRaiseInvalidArg)
{
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{16385, 1}}) {
        try {
            MemoryPresenter p(w, h);
            ADD_FAILURE() << w << " x " << h << " accepted";
        } catch (const ResultError& e) {
            EXPECT_EQ(e.code(), kInvalidArg);
        }
        // A presenter of valid size is needed here, so that the error can come only from
        // CreateTexture.
        MemoryPresenter p(4, 4);
        EXPECT_THROW(p.CreateTexture(w, h, TextureUse::kStaticAlpha), ResultError);
    }
}

}  // namespace
}  // namespace kanvo
