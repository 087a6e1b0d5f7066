#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/random.h"
#include "engine/contour_stage.h"
#include "tests/support/recording_line.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

using test::MakeSource;

std::unique_ptr<CContourStage> Prepared(int n, const std::vector<std::uint8_t>& source)
{
    auto stage = std::make_unique<CContourStage>(n);
    ThreadRandom().Seed(1);
    stage->Prepare(source.data());
    return stage;
}

std::vector<BoundarySegment> Trace(std::vector<PixelCell>& cells, int x, int y, int n)
{
    std::vector<BoundarySegment> segments;
    TraceBoundary(cells.data(), x, y, n, [&](const BoundarySegment& s) { segments.push_back(s); });
    return segments;
}

TEST(ContourStageTest, BorderWalkJoinsTheStatedMoves)
{
    // One region: the only boundary is the canvas edge, walked clockwise from (0, 0)
    // along the top row first, so the pixel after move i of the first 255 is (i, 0).
    struct Case {
        int n;
        std::vector<int> joints;  // start and end move of the first four segments
        std::size_t segments;
    };
    for (const Case& c : {Case{2, {0, 21, 12, 41, 32, 61, 52, 81}, 50}, Case{3, {0, 11, 7, 21, 17, 31, 27, 41}, 101}}) {
        std::vector<PixelCell> cells(kCanvasPixels, PixelCell{0, 1, 0, 0});
        const auto segments = Trace(cells, 100, 0, c.n);
        ASSERT_EQ(segments.size(), c.segments) << "n = " << c.n;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(segments[i], (BoundarySegment{c.joints[2 * i], 0, c.joints[2 * i + 1], 0, 0}))
                << "n = " << c.n << ", segment " << i;
        }
        // Every border pixel was passed; a second walk from any of them yields nothing.
        EXPECT_TRUE(cells[255 * kCanvasSize + 128].visited);
        EXPECT_FALSE(cells[1 * kCanvasSize + 1].visited);
        EXPECT_TRUE(Trace(cells, 0, 200, c.n).empty());
    }
}

TEST(ContourStageTest, ShortBoundariesAndLonePixelsYieldNothing)
{
    std::vector<PixelCell> cells(kCanvasPixels, PixelCell{0, 1, 0, 0});
    cells[50 * kCanvasSize + 50].label = 1;  // a lone pixel
    EXPECT_TRUE(Trace(cells, 50, 50, 2).empty());
    // A 5 x 2 block closes after 10 moves: nothing for n = 2 (needs 22) or n = 3 (12).
    for (int y = 100; y < 102; ++y) {
        for (int x = 100; x < 105; ++x) cells[y * kCanvasSize + x].label = 2;
    }
    EXPECT_TRUE(Trace(cells, 102, 101, 3).empty());
    EXPECT_TRUE(cells[100 * kCanvasSize + 100].visited);
}

TEST(ContourStageTest, ForeignLabelIsTheLastOtherRegionSeen)
{
    // Left half label 0, right half label 1: the walk of the left half runs along the
    // top row, meets the right half at x = 127 and then goes down the dividing line.
    std::vector<PixelCell> cells(kCanvasPixels, PixelCell{0, 1, 0, 0});
    for (int i = 0; i < kCanvasPixels; ++i) cells[i].label = (i % kCanvasSize) >= 128 ? 1 : 0;
    const auto segments = Trace(cells, 0, 0, 2);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front().foreign, 0);  // nothing foreign seen yet
    bool sawForeign = false;
    for (const auto& s : segments) {
        if (s.ex == 127 && s.ey > 0) {
            EXPECT_EQ(s.foreign, 1);
            sawForeign = true;
        }
    }
    EXPECT_TRUE(sawForeign);
}

TEST(ContourStageTest, OneColourPictureGivesTheBorderOnlyAtAlphaFour)
{
    const auto source = MakeSource([](int, int) { return 0x336699u; });
    for (const auto& [n, count] : {std::pair{2, 50}, std::pair{3, 101}}) {
        const auto stage = Prepared(n, source);
        ASSERT_TRUE(stage->IsPrepared());
        EXPECT_EQ(stage->Palette().Count(), 1 << n);
        ASSERT_EQ(stage->Strokes().Count(), count);
        EXPECT_EQ(stage->GetStepCount(), 2 * count);
        for (int i = 0; i < count; ++i) {
            const ContourStroke& s = stage->Strokes()[i];
            EXPECT_EQ(s.alpha, 4);
            EXPECT_EQ(s.label, (1 << n) - 1);
            EXPECT_EQ(s.size, 1);
        }
        for (int i = 0; i < kCanvasPixels; ++i) ASSERT_EQ(stage->Cells()[i].label, (1 << n) - 1);
    }
}

TEST(ContourStageTest, AlphaGrowsWithTheColourDistanceOfTheTwoRegions)
{
    // Black and white halves: the distance is 441, alpha 441 / 16 = 27 on the strokes
    // that saw the other region; the others stay at 4.
    const auto source = MakeSource([](int x, int) { return x < 128 ? 0x000000u : 0xFFFFFFu; });
    const auto stage = Prepared(2, source);
    bool sawDark = false;
    for (int i = 0; i < stage->Strokes().Count(); ++i) {
        const int alpha = stage->Strokes()[i].alpha;
        EXPECT_TRUE(alpha == 4 || alpha == 27) << alpha;
        sawDark = sawDark || alpha == 27;
    }
    EXPECT_TRUE(sawDark);
}

TEST(ContourStageTest, SegmentExtensionFollowsTheRandomShare)
{
    // Reproduce the stroke list of a one-colour picture from the traced segments and
    // the generator: four scan draws, one share draw per segment, then the shuffle.
    const auto source = MakeSource([](int, int) { return 0x808080u; });
    const auto stage = Prepared(2, source);
    Random random(1);
    const int rs = random.Next() % 4;
    random.Next();  // column shift, unused for the start pixel's row
    random.Next();  // column direction
    const int rd = SignDraw(random);
    std::vector<PixelCell> cells(kCanvasPixels, PixelCell{3, 1, 0, 0});
    // The first trace starts in the first visited block; every walk starts on the
    // left edge at the block's top row, at the same border walk, and only the
    // starting row differs.  Rebuild it from the first stroke's row.
    std::vector<ContourStroke> expected;
    const int startRow = 64 * ((rd > 0 ? 0 + rs : 3 + rs) % 4);
    TraceBoundary(cells.data(), 0, startRow, 2, [&](const BoundarySegment& s) {
        const int share = random.Next() % 20;
        const int x0 = static_cast<int>(s.sx - 0.02 * (share * (s.ex - s.sx)));
        const int y0 = static_cast<int>(s.sy - 0.02 * (share * (s.ey - s.sy)));
        const int x1 = static_cast<int>(s.ex + 0.02 * (share * (s.ex - x0)));
        const int y1 = static_cast<int>(s.ey + 0.02 * (share * (s.ey - y0)));
        expected.push_back({x0, y0, x1, y1, 4, 3, 1});
    });
    for (int i = 0; i < 1000; ++i) {
        const int a = random.Next() % (static_cast<int>(expected.size()) - 15);
        const int b = a + random.Next() % 16;
        std::swap(expected[a], expected[b]);
    }
    ASSERT_EQ(stage->Strokes().Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < stage->Strokes().Count(); ++i) {
        EXPECT_EQ(stage->Strokes()[i], expected[i]) << i;
    }
    EXPECT_EQ(ThreadRandom().State(), random.State());
}

TEST(ContourStageTest, DrawsEachRecordTwiceWithFreshJitterThenStops)
{
    const auto source = MakeSource([](int x, int y) { return (x / 40 + y / 40) % 2 ? 0xFF0000u : 0x0000FFu; });
    const auto stage = Prepared(3, source);
    const int count = stage->Strokes().Count();
    ASSERT_GT(count, 16);
    test::RecordingLine line;
    ThreadRandom().Seed(5);
    for (int step = 0; step < 2 * count; ++step) {
        EXPECT_FALSE(stage->IsFinished());
        stage->DrawStep(line);
        const ContourStroke& s = stage->Strokes()[step / 2];
        const test::DrawnLine& drawn = line.lines.back();
        EXPECT_EQ(drawn.width, 1.5f);
        EXPECT_EQ(drawn.argb, static_cast<std::uint32_t>(s.alpha) << 24);
        for (const auto& [got, want] : {std::pair{drawn.p0.x, s.x0}, std::pair{drawn.p0.y, s.y0},
                                        std::pair{drawn.p1.x, s.x1}, std::pair{drawn.p1.y, s.y1}}) {
            ASSERT_TRUE(got == want || got == want - 1) << "step " << step;
        }
    }
    EXPECT_TRUE(stage->IsFinished());
    EXPECT_EQ(stage->GetStepsDone(), 2 * count);
    EXPECT_EQ(line.setWidths, 1);  // 1.0 to 1.5 once, never again
    const std::uint32_t state = ThreadRandom().State();
    stage->DrawStep(line);  // finished: nothing changes
    EXPECT_EQ(stage->GetStepsDone(), 2 * count);
    EXPECT_EQ(line.lines.size(), static_cast<std::size_t>(2 * count));
    EXPECT_EQ(ThreadRandom().State(), state);
}

TEST(ContourStageTest, UnpreparedStageReportsNoStepsAndRefusesToDraw)
{
    CContourStage stage(2);
    EXPECT_FALSE(stage.IsPrepared());
    EXPECT_FALSE(stage.IsFinished());
    EXPECT_EQ(stage.GetStepCount(), 0);
    test::RecordingLine line;
    EXPECT_THROW(stage.DrawStep(line), ArrayError);
    EXPECT_TRUE(line.lines.empty());
    Rect bounds{};
    EXPECT_EQ(stage.GetBounds(bounds), kWholeCanvas);
}

}  // namespace
}  // namespace kanvo
