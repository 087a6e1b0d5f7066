/*
 * Checks the dabs that CDabStage prepares and the lines it then draws from them. Prepared seeds
 * the thread's generator and runs Prepare, after which the tests read the palette, cells and dab
 * records directly or step through the records with DrawStep into a RecordingLine. The generator
 * is shared by whatever runs on the thread, so it has to be seeded right before Prepare for a
 * repeatable dab order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/random.h"
#include "engine/dab_stage.h"
#include "tests/support/recording_line.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

using test::RecordingLine;

// Some callers pass a temporary source and draw after it is gone, so these tests also rely on
// DrawStep not reading the source pixels.
std::unique_ptr<CDabStage> Prepared(int n, const test::SourceBuffer& source)
{
    auto stage = std::make_unique<CDabStage>(n);
    ThreadRandom().Seed(1);
    stage->Prepare(source.data());
    return stage;
}

TEST(DabStageTest, EveryPixelGetsOneDabInItsPaletteColour)
{
    struct Case {
        const char* name;
        test::SourceBuffer source;
    };
    const Case cases[] = {{"photograph-like", test::PhotoLikeSource()}, {"one colour", test::OneColorSource()}};
    for (const Case& c : cases) {
        // The palette doubles with each level: 64 boxes at depth 6 and 512 at depth 9.
        for (const int n : {6, 9}) {
            SCOPED_TRACE(std::string(c.name) + ", n " + std::to_string(n));
            const auto stage = Prepared(n, c.source);
            ASSERT_EQ(stage->Palette().Count(), 1 << n);
            ASSERT_EQ(stage->Dabs().Count(), 65536);
            EXPECT_EQ(stage->GetStepCount(), 65536);
            std::vector<int> seen(kCanvasPixels, 0);
            for (int i = 0; i < stage->Dabs().Count(); ++i) {
                const DabStroke& d = stage->Dabs()[i];
                // This range check must come before the count below, which uses the position as an
                // index.
                ASSERT_TRUE(d.x0 >= 0 && d.x0 < 256 && d.y0 >= 0 && d.y0 < 256) << i;
                ++seen[static_cast<std::size_t>(d.y0 * 256 + d.x0)];
                // A dab runs one pixel to the left, so one that starts at x0 = 0 ends at -1. Only
                // the start has to lie on the canvas.
                ASSERT_EQ(d.x1, d.x0 - 1);
                ASSERT_EQ(d.y1, d.y0);
                ASSERT_EQ(d.size, 1);
                ASSERT_GE(d.label, 0);
                ASSERT_LT(d.label, 1 << n);
                // The label is the pixel's box (the cell keeps it; its width is used up).
                ASSERT_EQ(d.label, stage->Cells()[d.y0 * 256 + d.x0].label);
                ASSERT_EQ(stage->Cells()[d.y0 * 256 + d.x0].width, 0);
            }
            // There are as many dabs as pixels, so a count of 1 everywhere rules out both gaps and
            // pixels covered twice.
            for (const int count : seen) {
                ASSERT_EQ(count, 1);
            }
        }
    }
    // One colour: every box is that colour.
    const auto one = Prepared(6, cases[1].source);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(one->Palette()[i].mean, 0x5A7D9Au);
    }
}

TEST(DabStageTest, QuadrantsAreCoveredOneAfterAnotherRowByRow)
{
    // For several generator states: four runs of 16384 dabs, one quadrant each,
    // all different, the first two in one quadrant row.
    const test::SourceBuffer source = test::GradientSource();
    for (const std::uint32_t seed : {1u, 2u, 77u, 123456u}) {
        // Built by hand because Prepared would fix the seed at 1.
        auto stage = std::make_unique<CDabStage>(6);
        ThreadRandom().Seed(seed);
        stage->Prepare(source.data());
        std::vector<Rect> runs;
        std::vector<int> lengths;
        for (int i = 0; i < stage->Dabs().Count(); ++i) {
            const DabStroke& d = stage->Dabs()[i];
            const Rect q{d.left, d.top, d.right, d.bottom};
            // A new run starts whenever the quadrant changes, so coming back to an earlier
            // quadrant would give a fifth run and fail the size check below.
            if (runs.empty() || !(runs.back() == q)) {
                runs.push_back(q);
                lengths.push_back(0);
            }
            ++lengths.back();
        }
        ASSERT_EQ(runs.size(), 4u) << "seed " << seed;
        std::set<std::pair<int, int>> corners;
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(lengths[k], 16384);
            EXPECT_TRUE(runs[k].left % 128 == 0 && runs[k].top % 128 == 0);
            EXPECT_EQ(runs[k].right, runs[k].left + 128);
            EXPECT_EQ(runs[k].bottom, runs[k].top + 128);
            corners.insert({runs[k].left, runs[k].top});
        }
        EXPECT_EQ(corners.size(), 4u);
        // With four different corners, equal tops within each pair mean that one half of the
        // canvas is finished before the other begins.
        EXPECT_EQ(runs[0].top, runs[1].top);
        EXPECT_EQ(runs[2].top, runs[3].top);
    }
}

TEST(DabStageTest, BoundsAreTheWholeCanvasUntilTheFirstStepThenItsQuadrant)
{
    CDabStage fresh(9);
    Rect bounds{};
    EXPECT_EQ(fresh.GetBounds(bounds), kWholeCanvas);
    EXPECT_EQ(fresh.GetStepCount(), 65536);
    EXPECT_FALSE(fresh.IsFinished());

    const auto stage = Prepared(6, test::PhotoLikeSource());
    EXPECT_EQ(stage->GetBounds(bounds), kWholeCanvas);
    RecordingLine line;
    // The first step, not the preparation, switches the bounds to a quadrant.
    stage->DrawStep(line);
    const DabStroke& first = stage->Dabs()[0];
    EXPECT_EQ(stage->GetBounds(bounds), (Rect{first.left, first.top, first.right, first.bottom}));
}

TEST(DabStageTest, DrawStepDrawsOnePixelLongDabsAtAlpha160)
{
    const auto stage = Prepared(6, test::PhotoLikeSource());
    RecordingLine line;
    for (int i = 0; i < 65536; ++i) {
        stage->DrawStep(line);
    }
    EXPECT_TRUE(stage->IsFinished());
    ASSERT_EQ(line.lines.size(), 65536u);
    // Every 97th record gives 676 samples, about 169 from each quadrant's run of 16384.
    for (int i = 0; i < 65536; i += 97) {
        const DabStroke& d = stage->Dabs()[i];
        const test::DrawnLine& drawn = line.lines[static_cast<std::size_t>(i)];
        // The line is the record moved half a pixel to the right: a dab from x = 10 to 9 is drawn
        // from 10.5 to 9.5.
        ASSERT_EQ(drawn.p0, (Vec2{d.x0 + 0.5f, static_cast<float>(d.y0)}));
        ASSERT_EQ(drawn.p1, (Vec2{d.x0 - 0.5f, static_cast<float>(d.y0)}));
        // The top byte 0xA0 is alpha 160; the box's mean colour fills the lower 24 bits.
        ASSERT_EQ(drawn.argb, 0xA0000000u | stage->Palette()[d.label].mean);
        ASSERT_EQ(drawn.width, 1.5f);
    }
    // One width change from the drawer's initial 1.0, then none.
    EXPECT_EQ(line.setWidths, 1);
    // The last quadrant stays the bounds; further steps do nothing.
    Rect bounds{};
    const DabStroke& last = stage->Dabs()[65535];
    // One step past the end must neither draw a line nor move the bounds.
    stage->DrawStep(line);
    EXPECT_EQ(line.lines.size(), 65536u);
    EXPECT_EQ(stage->GetBounds(bounds), (Rect{last.left, last.top, last.right, last.bottom}));
    EXPECT_EQ(stage->GetStepCount(), 65536);
}

TEST(DabStageTest, DrawingBeforePreparationAndBadDepthsAreRefused)
{
    CDabStage stage(6);
    RecordingLine line;
    // Caught by hand rather than with EXPECT_THROW, because the error's code is checked too.
    try {
        stage.DrawStep(line);
        FAIL() << "drawn before preparation";
    } catch (const ArrayError& error) {
        EXPECT_EQ(error.code(), kInvalidArg);
    }
    EXPECT_THROW(CDabStage(-1), ResultError);
    // One past the largest depth, the nearest value that must be refused.
    EXPECT_THROW(CDabStage(kMaxSubdivisionDepth + 1), ResultError);
}

}  // namespace
}  // namespace kanvo
