#include <gtest/gtest.h>

#include <vector>

#include "core/color.h"
#include "engine/color_subdivision.h"
#include "tests/literal/literal_subdivision.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

struct Result {
    GrowableArray<ColorBox> palette;
    std::vector<PixelCell> cells = std::vector<PixelCell>(kCanvasPixels, PixelCell{-1, -1, 7, 7});
};

Result Divide(const test::SourceBuffer& source, int depth, ChannelWeights weights = kUnitWeights)
{
    Result r;
    Subdivide(source.data(), depth, weights, r.palette, r.cells.data());
    return r;
}

// The same by `subdivider`, with what it reused.
Result Divide(ColorSubdivider& subdivider, const test::SourceBuffer& source, int depth, ChannelWeights weights,
              SubdivisionReuse& reuse)
{
    Result r;
    reuse = subdivider.Subdivide(source.data(), depth, weights, r.palette, r.cells.data());
    return r;
}

int LabelAt(const Result& r, int x, int y) { return r.cells[static_cast<std::size_t>(y * 256 + x)].label; }

TEST(ColorSubdivisionTest, EightCornerColoursComeOutInDepthFirstOrder)
{
    // Eight equally frequent corners of the colour cube.  Equal errors split red
    // first, then green, then blue, each at the mean 127, so the box of the colour
    // with red r, green g, blue b (0 or 1 for 0 or 255) is number 4r + 2g + b.
    const auto corner = [](int i) {
        return PackColor((i >> 2) * 255u, ((i >> 1) & 1) * 255u, (i & 1) * 255u);
    };
    const test::SourceBuffer source = test::MakeSource([&](int x, int) { return corner(x / 32); });
    const Result r = Divide(source, 3);
    ASSERT_EQ(r.palette.Count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.palette[i], (ColorBox{corner(i), 8192, 0, 0, 0, 0})) << "box " << i;
    }
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(LabelAt(r, x, 77), x / 32);
    }
    for (const PixelCell& cell : r.cells) {
        EXPECT_EQ(cell.width, 1);
        EXPECT_EQ(cell.visited, 0);
        EXPECT_EQ(cell.filled, 0);
    }
}

TEST(ColorSubdivisionTest, AlwaysTwoToTheDepthBoxesAlsoWithFewColours)
{
    // Fewer distinct colours than boxes: the halves of a box of one colour are
    // that box again, down to the last depth, and its pixels take the last of them.
    struct Case {
        const char* name;
        test::SourceBuffer source;
    };
    const Case cases[] = {{"one colour", test::OneColorSource(0x336699u)},
                          {"two colours", test::TwoColorSource(0x000000u, 0xFFFFFFu)},
                          {"five colours", test::FewColorSource()}};
    for (const Case& c : cases) {
        for (const int depth : {0, 1, 2, 3, 6, 9}) {
            const Result r = Divide(c.source, depth);
            EXPECT_EQ(r.palette.Count(), 1 << depth) << c.name << " depth " << depth;
            for (const PixelCell& cell : r.cells) {
                ASSERT_GE(cell.label, 0);
                ASSERT_LT(cell.label, 1 << depth);
            }
        }
    }
    const Result one = Divide(cases[0].source, 6);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(one.palette[i], (ColorBox{0x336699u, 65536, 0, 0, 0, 0}));
    }
    EXPECT_EQ(LabelAt(one, 0, 0), 63);
    // Black and white: the lower half's last box is 3, the upper half's 7.
    const Result two = Divide(cases[1].source, 3);
    EXPECT_EQ(LabelAt(two, 0, 0), 3);
    EXPECT_EQ(LabelAt(two, 255, 255), 7);
    EXPECT_EQ(two.palette[0], (ColorBox{0x000000u, 32768, 0, 0, 0, 0}));
    EXPECT_EQ(two.palette[4], (ColorBox{0xFFFFFFu, 32768, 0, 0, 0, 0}));
}

TEST(ColorSubdivisionTest, PixelsOnTheCutBelongToBothHalvesAndTakeTheUpper)
{
    // Red 0, 100 and 200 in equal thirds (plus a remainder of 100): the mean red
    // is 100, so the pixels of red 100 are counted in both halves and labelled 1.
    const test::SourceBuffer source = test::MakeSource([](int x, int y) {
        const int i = y * 256 + x;
        return PackColor(i < 21845 ? 0u : (i < 43690 ? 100u : 200u), 0, 0);
    });
    const Result r = Divide(source, 1);
    ASSERT_EQ(r.palette.Count(), 2);
    EXPECT_EQ(r.palette[0].count, 21845 + 21845);
    EXPECT_EQ(r.palette[1].count, 21845 + 21846);
    EXPECT_EQ(r.palette[0].mean, PackColor(50, 0, 0));
    EXPECT_EQ(r.palette[1].mean, PackColor(150, 0, 0));  // (21845 x 100 + 21846 x 200) / 43691
    EXPECT_EQ(LabelAt(r, 0, 0), 0);
    EXPECT_EQ(LabelAt(r, 0, 100), 1);  // red 100
    EXPECT_EQ(LabelAt(r, 255, 255), 1);
}

TEST(ColorSubdivisionTest, ErrorsCarryTheChannelWeights)
{
    // Red and green both 0 or 2 on alternate pixels: squared deviations 1 each.
    const test::SourceBuffer source =
        test::MakeSource([](int x, int y) { return (x + y) % 2 == 0 ? 0u : PackColor(2, 2, 0); });
    const Result unit = Divide(source, 0, kUnitWeights);
    const Result contour = Divide(source, 0, kContourWeights);
    EXPECT_EQ(unit.palette[0], (ColorBox{PackColor(1, 1, 0), 65536, 0, 65536, 65536, 0}));
    EXPECT_EQ(contour.palette[0], (ColorBox{PackColor(1, 1, 0), 65536, 0, 98304, 131072, 0}));
}

TEST(ColorSubdivisionTest, ABufferChangedInPlaceIsSubdividedAfresh)
{
    // The same buffer, subdivided, changed and subdivided again, must give what
    // the literal form gives for its new contents.
    test::SourceBuffer source = test::GradientSource();
    ColorSubdivider subdivider;
    SubdivisionReuse reuse{};
    Divide(subdivider, source, 3, kUnitWeights, reuse);
    EXPECT_EQ(reuse, SubdivisionReuse::kNothing);
    source[4 * 1000 + 2] ^= 0x80;  // one red value
    const Result r = Divide(subdivider, source, 3, kUnitWeights, reuse);
    EXPECT_EQ(reuse, SubdivisionReuse::kNothing);
    GrowableArray<ColorBox> palette;
    std::vector<PixelCell> cells(kCanvasPixels);
    literal::Subdivide(source.data(), 3, kUnitWeights, palette, cells.data());
    ASSERT_EQ(r.palette.Count(), palette.Count());
    for (int i = 0; i < palette.Count(); ++i) {
        EXPECT_EQ(r.palette[i], palette[i]);
    }
    EXPECT_TRUE(r.cells == cells);
}

TEST(ColorSubdivisionTest, DeeperSubdivisionsOfTheSameBufferCarryOnExactly)
{
    // The stages subdivide one buffer to growing depths, and a deeper subdivision
    // goes on from the boxes of the last one of the same subdivider.  Every step
    // of these sequences (deeper, the same depth, shallower, the other weights in
    // between) must give what a fresh subdivider gives, and reuse what it may.
    struct Case {
        const char* name;
        test::SourceBuffer source;
    };
    const Case cases[] = {{"photograph-like", test::PhotoLikeSource()},
                          {"few colours", test::FewColorSource()},
                          {"one colour", test::OneColorSource(0x446688u)}};
    struct Step {
        int depth;
        ChannelWeights weights;
        SubdivisionReuse reuse;
    };
    using enum SubdivisionReuse;
    const Step steps[] = {{2, kContourWeights, kNothing}, {3, kContourWeights, kBoxes}, {3, kUnitWeights, kColors},
                          {6, kUnitWeights, kBoxes},      {6, kUnitWeights, kBoxes},    {9, kUnitWeights, kBoxes},
                          {5, kUnitWeights, kColors},     {12, kUnitWeights, kBoxes},   {1, kContourWeights, kColors},
                          {4, kContourWeights, kBoxes}};
    for (const Case& c : cases) {
        ColorSubdivider subdivider;
        for (const Step& step : steps) {
            SubdivisionReuse reuse{};
            const Result carried = Divide(subdivider, c.source, step.depth, step.weights, reuse);
            EXPECT_EQ(reuse, step.reuse) << c.name << " depth " << step.depth;
            const Result fresh = Divide(c.source, step.depth, step.weights);
            ASSERT_EQ(carried.palette.Count(), fresh.palette.Count()) << c.name << " depth " << step.depth;
            for (int i = 0; i < fresh.palette.Count(); ++i) {
                ASSERT_EQ(carried.palette[i], fresh.palette[i]) << c.name << " depth " << step.depth << " box " << i;
            }
            ASSERT_TRUE(carried.cells == fresh.cells) << c.name << " depth " << step.depth;
        }
    }
}

TEST(ColorSubdivisionTest, DepthOutsideTheRangeIsRefused)
{
    const test::SourceBuffer source = test::OneColorSource();
    for (const int depth : {-1, kMaxSubdivisionDepth + 1}) {
        try {
            Divide(source, depth);
            FAIL() << "depth " << depth << " accepted";
        } catch (const ResultError& error) {
            EXPECT_EQ(error.code(), kInvalidArg);
            EXPECT_NE(std::string(error.what()).find("depth"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace kanvo
