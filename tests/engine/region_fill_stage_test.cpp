/*
 * Prepares region fill stages from made-up pictures with a fixed seed and checks the palette, the
 * cells and the strokes that come out. The two stroke walks are also tested alone, one against
 * known end points and the other against the first. The last tests step stages into a recording
 * line, which shows that drawing needs a preparation first and that step i draws stroke record i.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/color.h"
#include "core/random.h"
#include "engine/region_fill_stage.h"
#include "tests/support/recording_line.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

using test::RecordingLine;

// The seed is set right before Prepare, because the stage draws from the thread's shared
// generator. A test can then replay the stage's draws with its own Random(1), as the drawing order
// test does.
std::unique_ptr<CRegionFillStage> Prepared(int depth, bool jitter, const test::SourceBuffer& source)
{
    auto stage = std::make_unique<CRegionFillStage>(depth, jitter);
    ThreadRandom().Seed(1);
    stage->Prepare(source.data());
    return stage;
}

// Cells lie row by row, 256 to a row. The coordinates are not checked, so both must be from 0 to
// 255, and the reference is good only while the stage lives.
const PixelCell& CellAt(const CRegionFillStage& stage, int x, int y) { return stage.Cells()[y * 256 + x]; }

TEST(RegionFillStageTest, OneColourTilesTheCanvasIntoFiftyPixelSquares)
{
    // Every box holds every pixel and all carry the last label.  The floods take
    // 50 x 50 squares from the top-left corner: the 25 full squares get width 5
    // on every fifth diagonal, the 6-pixel strips on the right and bottom width 1.
    const auto stage = Prepared(6, false, test::OneColorSource());
    ASSERT_EQ(stage->Palette().Count(), 64);
    std::set<std::pair<int, int>> expectedStarts;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool strip = x >= 250 || y >= 250;
            const int width = strip ? 1 : ((x + y) % 5 == 0 ? 5 : 0);
            ASSERT_EQ(CellAt(*stage, x, y).width, width) << x << ", " << y;
            ASSERT_EQ(CellAt(*stage, x, y).label, 63);
            if (width != 0) {
                expectedStarts.insert({x, y});
            }
        }
    }
    // One stroke per start, all of the last box, sized by their cell (no jitter).
    ASSERT_EQ(stage->Strokes().Count(), 62500 / 5 + 65536 - 62500);
    // The expected count is 12500 starts in the full squares plus 3036 in the strips, 15536 in
    // all. A set drops repeats, so the equal count and the equal sets together prove that no start
    // has two strokes.
    std::set<std::pair<int, int>> starts;
    for (int i = 0; i < stage->Strokes().Count(); ++i) {
        const FillStroke& s = stage->Strokes()[i];
        EXPECT_EQ(s.box, 63);
        EXPECT_EQ(s.size, CellAt(*stage, s.x0, s.y0).width);
        starts.insert({s.x0, s.y0});
    }
    EXPECT_EQ(starts, expectedStarts);
    EXPECT_EQ(stage->GetStepCount(), stage->Strokes().Count());
}

TEST(RegionFillStageTest, PieceSizesGiveWidthsOneTwoAndThree)
{
    // Pieces of 19 x 19 (361 pixels), 20 x 20 (400), 29 x 31 (899) and 30 x 30
    // (900) on a grey ground, each in its own colour.
    struct Piece {
        int x, y, w, h;
        std::uint32_t color;
        int width;  // expected
    };
    const Piece pieces[] = {{10, 10, 19, 19, 0xFF0000u, 1},
                            {60, 10, 20, 20, 0x00FF00u, 2},
                            {110, 10, 29, 31, 0x0000FFu, 2},
                            {160, 10, 30, 30, 0xFFFFFFu, 3}};
    const test::SourceBuffer source = test::MakeSource([&](int x, int y) {
        for (const Piece& p : pieces) {
            if (x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h) return p.color;
        }
        return 0x808080u;
    });
    const auto stage = Prepared(3, true, source);
    std::set<int> labels{CellAt(*stage, 0, 0).label};
    for (const Piece& p : pieces) {
        labels.insert(CellAt(*stage, p.x, p.y).label);
    }
    // Strokes are counted per box below, so a piece sharing its box with another piece or the
    // ground would mix their counts.
    ASSERT_EQ(labels.size(), 5u) << "each piece needs a box of its own";

    for (const Piece& p : pieces) {
        const int box = CellAt(*stage, p.x, p.y).label;
        int startsExpected = 0;
        for (int y = p.y; y < p.y + p.h; ++y) {
            for (int x = p.x; x < p.x + p.w; ++x) {
                // At widths 1 and 2 every pixel starts a stroke; at width 3 only every third
                // diagonal does. Diagonals are counted from the canvas origin, not from the piece:
                // the corner (160, 10) has the sum 170, which leaves 2, so it gets width 0 and the
                // first starts lie on the sum 171.
                const int width = p.width <= 2 ? p.width : ((x + y) % p.width == 0 ? p.width : 0);
                ASSERT_EQ(CellAt(*stage, x, y).width, width) << "piece at " << p.x << ": " << x << ", " << y;
                startsExpected += width != 0;
            }
        }
        int strokes = 0;
        for (int i = 0; i < stage->Strokes().Count(); ++i) {
            strokes += stage->Strokes()[i].box == box;
        }
        EXPECT_EQ(strokes, startsExpected) << "piece at " << p.x;
    }
}

TEST(RegionFillStageTest, WalkEndsAtTheFirstPositionOutsideOrAfterTheLimit)
{
    // The step points 135 degrees round, about (-0.71, 0.71), so each move goes left and down by
    // less than a pixel. Negating c in a case turns it to the right.
    const double c = std::cos(3 * std::numbers::pi / 4), s = std::sin(3 * std::numbers::pi / 4);
    std::vector<std::uint16_t> line(kCanvasPixels, 0), all(kCanvasPixels, 1);
    for (int y = 50; y <= 150; ++y) {
        line[static_cast<std::size_t>(y * 256 + 100)] = 1;  // a one-pixel column
    }
    struct Case {
        const char* what;
        const std::vector<std::uint16_t>& labels;
        int px, py;
        double dx, dy;
        int limit;
        int endX, endY;
    };
    // A walk stores its last position truncated to whole pixels, even when that position is the
    // one that left the region. An end can therefore be 256, one past the last row, and must not
    // index the labels unchecked. In the last case 20 moves of 0.5 from 10 reach 20.
    const Case cases[] = {
        // The next position (99.29, 100.71) leaves the column: one step.
        {"thin region", line, 100, 100, c, s, 39, 99, 100},
        // x = -0.71 leaves the canvas; truncated toward zero the end is the start.
        {"left edge", all, 0, 10, c, s, 39, 0, 10},
        // y = 256.4 after the second step: the end lies just past the canvas.
        {"bottom edge", all, 100, 255, -c, s, 39, 101, 256},
        {"length limit", all, 10, 10, 0.5, 0.5, 20, 20, 20},
    };
    for (const Case& k : cases) {
        // No case expects -1, so an end that the walk fails to write cannot pass.
        std::int32_t ex = -1, ey = -1;
        WalkStroke(k.labels.data(), 1, k.px, k.py, k.dx, k.dy, k.limit, ex, ey);
        EXPECT_EQ(ex, k.endX) << k.what;
        EXPECT_EQ(ey, k.endY) << k.what;
    }
}

// WalkStroke takes the step as two doubles and defines the right end. WalkStrokeAngle takes only
// the direction number and must reach the same pixel, which 2000 directions with 24 starts each
// check in 48000 pairs of walks.
TEST(RegionFillStageTest, EveryStrokeAngleWalksAsTheDefiningWalk)
{
    // Each of the 2000 stroke angles from starts along all four edges and inside,
    // over blobs, with every limit the stage draws.
    std::vector<std::uint16_t> labels(kCanvasPixels);
    Random r(11);
    for (int p = 0; p < kCanvasPixels; ++p) {
        const int x = p & 255, y = p >> 8;
        // Tiles of 13 x 5 pixels form the blobs, and about one pixel in 16 elsewhere becomes a
        // speck of label 2, so walks stop after short and long ways alike.
        labels[static_cast<std::size_t>(p)] =
            static_cast<std::uint16_t>(((x / 13 + y / 5) % 4 == 0) || r.Next() % 16 == 0 ? 2 : 1);
    }
    for (int direction = 0; direction < 2000; ++direction) {
        double dx = 0, dy = 0;
        StrokeAngleStep(direction, dx, dy);
        for (int i = 0; i < 24; ++i) {
            const int edge = r.Next() % 256;
            // Starts 0 to 3 lie on the top and bottom rows, 4 to 7 on the left and right columns,
            // and the other 16 anywhere. The edges matter because a walk from there can leave the
            // canvas on its first move.
            const int px = i < 4 ? edge : i < 8 ? (i % 2 == 0 ? 0 : 255) : r.Next() % 256;
            const int py = i < 4 ? (i % 2 == 0 ? 0 : 255) : i < 8 ? edge : r.Next() % 256;
            // The box is read from the start pixel, so each walk begins inside its own region,
            // whichever label that is.
            const int box = labels[static_cast<std::size_t>(py * 256 + px)];
            const int limit = 20 + r.Next() % 20;
            // The two pairs start from different values, so the comparison fails if neither walk
            // writes its end.
            std::int32_t ex = -1, ey = -1, fx = -2, fy = -2;
            WalkStroke(labels.data(), box, px, py, dx, dy, limit, ex, ey);
            WalkStrokeAngle(labels.data(), box, px, py, direction, limit, fx, fy);
            ASSERT_EQ(fx, ex) << "direction " << direction << " start " << px << ", " << py;
            ASSERT_EQ(fy, ey) << "direction " << direction << " start " << px << ", " << py;
        }
    }
}

TEST(RegionFillStageTest, DrawingOrderFollowsPixelCountsThenTheExchanges)
{
    // Eight corner colours in stripes.  Equal counts keep palette order; then
    // 8 / 8 + 2 = 3 exchanges of neighbours a = R() % 7 and a + R() % 2, the first
    // draws of the preparation.
    const auto corner = [](int i) {
        // The three low bits of i switch the three channels between 0 and 255, so 5 gives (255, 0,
        // 255).
        return PackColor((i >> 2) * 255u, ((i >> 1) & 1) * 255u, (i & 1) * 255u);
    };
    const auto equal = Prepared(3, false, test::MakeSource([&](int x, int) { return corner(x / 32); }));
    std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7};
    // This is the seed that Prepared sets, so r repeats the stage's draws. It works only while the
    // exchanges come before any other draw, and a must be drawn before b.
    Random r(1);
    for (int i = 0; i < 3; ++i) {
        const int a = r.Next() % 7;
        // The index a is at most 6, so b is at most 7 and stays inside the list. When the second
        // draw is even, b equals a and the exchange changes nothing.
        const int b = a + r.Next() % 2;
        std::swap(expected[static_cast<std::size_t>(a)], expected[static_cast<std::size_t>(b)]);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(equal->Palette()[i].count, 8192);
        EXPECT_EQ(equal->Palette()[i].order, expected[static_cast<std::size_t>(i)]) << "box " << i;
    }

    // Distinct counts: the drawing order is by count, most first, up to the three
    // exchanges of neighbours in that order.
    const int widths[8] = {8, 16, 24, 28, 36, 40, 48, 56};
    // The widths add up to 256, so the loop stops at i = 7 at the latest for x = 255. Over 256
    // rows the counts run from 8 x 256 = 2048 to 56 x 256 = 14336.
    const auto distinct = Prepared(3, false, test::MakeSource([&](int x, int) {
                                       int i = 0, edge = widths[0];
                                       while (x >= edge) edge += widths[++i];
                                       return corner(i);
                                   }));
    std::vector<int> byOrder(8, -1);
    for (int i = 0; i < 8; ++i) {
        // Turns the order stored per box into the box at each place, so that neighbours in drawing
        // order can be compared.
        byOrder[static_cast<std::size_t>(distinct->Palette()[i].order)] = i;
    }
    int outOfPlace = 0;
    for (int r2 = 0; r2 + 1 < 8; ++r2) {
        outOfPlace += distinct->Palette()[byOrder[static_cast<std::size_t>(r2)]].count <
            distinct->Palette()[byOrder[static_cast<std::size_t>(r2) + 1]].count;
    }
    // One exchange of neighbours adds at most one place where a smaller count comes before a
    // larger one, so three exchanges leave at most three.
    EXPECT_LE(outOfPlace, 3);
    // The strokes come box by box in drawing order.
    int lastOrder = -1;
    for (int i = 0; i < distinct->Strokes().Count(); ++i) {
        const int order = distinct->Palette()[distinct->Strokes()[i].box].order;
        ASSERT_GE(order, lastOrder);
        lastOrder = order;
    }
}

TEST(RegionFillStageTest, BeforePreparationStepsAreProvisionalAndDrawingIsRefused)
{
    CRegionFillStage stage(3, true);
    EXPECT_FALSE(stage.IsPrepared());
    EXPECT_FALSE(stage.IsFinished());
    EXPECT_EQ(stage.GetStepCount(), 65536);
    EXPECT_EQ(stage.GetStepsDone(), 0);
    Rect bounds{};
    EXPECT_EQ(stage.GetBounds(bounds), kWholeCanvas);
    RecordingLine line;
    // The error is caught by hand because its code is checked too, which EXPECT_THROW would not
    // do.
    try {
        stage.DrawStep(line);
        FAIL() << "drawn before preparation";
    } catch (const ArrayError& error) {
        EXPECT_EQ(error.code(), kInvalidArg);
    }
    EXPECT_TRUE(line.lines.empty());
}

TEST(RegionFillStageTest, DrawStepDrawsEachRecordShiftedHalfAPixelAtAlpha128)
{
    const auto stage = Prepared(3, true, test::PhotoLikeSource());
    ASSERT_GT(stage->Strokes().Count(), 1000);
    RecordingLine line;
    int widthChanges = 0;
    // Counting starts from the recorder's own width, so a first stroke that already has that width
    // is not expected to set it.
    float width = line.width;
    for (int i = 0; i < stage->GetStepCount(); ++i) {
        stage->DrawStep(line);
        const FillStroke& s = stage->Strokes()[i];
        // Sizes 1, 2 and 3 become widths 1.5, 3 and 4.5.
        const float w = static_cast<float>(s.size * 1.5);
        widthChanges += w != width;
        width = w;
    }
    EXPECT_TRUE(stage->IsFinished());
    ASSERT_EQ(static_cast<int>(line.lines.size()), stage->Strokes().Count());
    for (int i = 0; i < stage->Strokes().Count(); ++i) {
        const FillStroke& s = stage->Strokes()[i];
        const test::DrawnLine& d = line.lines[static_cast<std::size_t>(i)];
        // Only x is shifted by half a pixel; y stays whole at both ends.
        ASSERT_EQ(d.p0, (Vec2{s.x0 + 0.5f, static_cast<float>(s.y0)})) << i;
        ASSERT_EQ(d.p1, (Vec2{s.x1 + 0.5f, static_cast<float>(s.y1)})) << i;
        ASSERT_EQ(d.argb, 0x80000000u | stage->Palette()[s.box].mean) << i;
        ASSERT_EQ(d.width, static_cast<float>(s.size * 1.5)) << i;
    }
    EXPECT_EQ(line.setWidths, widthChanges);
    // The ends equal the width changes exactly, with no extra one for finishing the stage.
    EXPECT_EQ(line.ends, widthChanges);
    // A finished stage ignores further steps.
    stage->DrawStep(line);
    EXPECT_EQ(static_cast<int>(line.lines.size()), stage->Strokes().Count());
    EXPECT_EQ(stage->GetStepsDone(), stage->GetStepCount());
}

TEST(RegionFillStageTest, DepthOutsideTheRangeIsRefused)
{
    // The constructor itself throws, so a bad depth is refused before any picture is given. Both
    // values lie directly outside the range.
    EXPECT_THROW(CRegionFillStage(-1, false), ResultError);
    EXPECT_THROW(CRegionFillStage(kMaxSubdivisionDepth + 1, true), ResultError);
}

}  // namespace
}  // namespace kanvo
