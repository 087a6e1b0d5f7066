// The region fill's walker against its portable twin.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/random.h"
#include "engine/fill_walks.h"

namespace kanvo {
namespace {

TEST(StrokeWalkerTest, WalkerEqualsThePortableWalksForLabelsOfEveryWidth)
{
    // Blobs of a few regions; past depth 8 the labels differ by 256 too, which
    // labels cut to a byte would no longer tell apart.  The strokes start
    // everywhere in a region, on all 2000 angles, with every limit and pull.
    for (const int depth : {1, 3, 8, 9, 12}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        Random r(static_cast<std::uint32_t>(depth));
        const int boxes = 1 << depth;
        std::vector<std::uint16_t> labels(kCanvasPixels);
        for (int p = 0; p < kCanvasPixels; ++p) {
            const int x = p & 255, y = p >> 8;
            int label = ((x / 11 + y / 7) % 3 == 0 || r.Next() % 20 == 0) ? 1 : 0;
            if (depth > 8 && (x / 32 + y / 16) % 2 == 0) {
                label += 256;
            }
            labels[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(label % boxes);
        }
        std::vector<std::uint8_t> room(kCanvasPixels);
        const StrokeWalker walker(labels.data(), depth, room.data());
        for (const int box : {0, 1, 256 % boxes, 257 % boxes}) {
            std::vector<PendingStroke> strokes;
            for (int p = 0; p < kCanvasPixels && strokes.size() < 6000; p += 1 + r.Next() % 16) {
                if (labels[static_cast<std::size_t>(p)] == box) {
                    strokes.push_back(PendingStroke{
                        static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(r.Next() % 2000),
                        static_cast<std::uint8_t>(1 + r.Next() % 39), static_cast<std::uint8_t>(r.Next() % 2),
                        static_cast<std::uint8_t>(1 + r.Next() % 9)});
                }
            }
            ASSERT_GT(strokes.size(), 100u) << "box " << box;
            const int count = static_cast<int>(strokes.size());
            GrowableArray<FillStroke> fast, portable;
            walker.Walk(strokes.data(), count, box, fast);
            WalkStrokesPortable(labels.data(), strokes.data(), count, box, portable);
            ASSERT_EQ(fast.Count(), count);
            ASSERT_EQ(portable.Count(), count);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(fast[i], portable[i])
                    << "box " << box << " stroke " << i << " from pixel " << strokes[static_cast<std::size_t>(i)].pixel;
            }
        }
    }
}

TEST(StrokeWalkerTest, PullMovesTheStartBackOneStepTruncatedTowardZero)
{
    // Angle 1500 is 3pi/4 exactly: one step back from (10, 10) is (10.71, 9.29),
    // which truncates to (10, 9); at x = 0 the step back stays at 0.
    std::vector<std::uint16_t> labels(kCanvasPixels, 7);
    double dx = 0, dy = 0;
    StrokeAngleStep(1500, dx, dy);
    ASSERT_LT(dx, 0.0);
    const PendingStroke strokes[] = {
        {10 * 256 + 10, 1500, 5, 1, 3}, {10 * 256 + 10, 1500, 5, 0, 3}, {40 * 256 + 0, 1500, 5, 1, 3}};
    GrowableArray<FillStroke> walked;
    WalkStrokesPortable(labels.data(), strokes, 3, 7, walked);
    ASSERT_EQ(walked.Count(), 3);
    EXPECT_EQ(walked[0].box, 7);
    EXPECT_EQ(walked[0].size, 3);
    EXPECT_EQ(walked[0].x0, 10);
    EXPECT_EQ(walked[0].y0, 9);
    EXPECT_EQ(walked[1].x0, 10);
    EXPECT_EQ(walked[1].y0, 10);
    EXPECT_EQ(walked[2].x0, 0);
    EXPECT_EQ(walked[2].y0, 39);
    // Five steps of (-0.71, 0.71) from (10, 10) end at (6.46, 13.54).
    EXPECT_EQ(walked[0].x1, 6);
    EXPECT_EQ(walked[0].y1, 13);
}

}  // namespace
}  // namespace kanvo
