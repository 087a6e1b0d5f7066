/*
 * Checks the drawing helpers shared by the stroke stages, then behaviour the stages have in
 * common. A recording line stands in for the real one: it counts width changes and keeps each
 * segment drawn, and its failure flags make chosen calls fail. Jitter comes from the thread's
 * generator, so a test seeds it and runs a second generator from the same seed to predict the
 * offsets. The later tests build stages through factories and use them through the CStrokeStage
 * interface.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/random.h"
#include "core/record_blocks.h"
#include "engine/contour_stage.h"
#include "engine/dab_stage.h"
#include "engine/region_fill_stage.h"
#include "engine/stroke_stage.h"
#include "engine/wipe_stage.h"
#include "tests/support/recording_line.h"

namespace kanvo {
namespace {

using test::RecordingLine;

TEST(StrokeStageTest, WidthChangeEndsSetsAndBeginsOnceAndSameWidthNothing)
{
    RecordingLine line;
    line.width = 1.5f;
    ApplyLineWidth(line, 1.5f);
    // The three counters are summed, so a single zero shows that not one of the calls was made.
    EXPECT_EQ(line.ends + line.setWidths + line.begins, 0);

    ApplyLineWidth(line, 6.0f);
    EXPECT_EQ(line.ends, 1);
    EXPECT_EQ(line.setWidths, 1);
    EXPECT_EQ(line.begins, 1);
    EXPECT_EQ(line.GetWidth(), 6.0f);

    ApplyLineWidth(line, 6.0f);
    EXPECT_EQ(line.ends, 1);
    // The comparison is exact: the next float up is a change.
    ApplyLineWidth(line, std::nextafter(6.0f, 7.0f));
    EXPECT_EQ(line.setWidths, 2);
}

TEST(StrokeStageTest, FailedLineCallsRaiseTheirResultCode)
{
    RecordingLine line;
    line.failSetWidth = true;
    // Caught by hand because the result code has to be checked as well as the type; FAIL leaves
    // the test if nothing is thrown.
    try {
        ApplyLineWidth(line, 3.0f);
        FAIL() << "no error";
    } catch (const ResultError& error) {
        EXPECT_EQ(error.code(), kInvalidArg);
    }
    line.failSetWidth = false;
    line.failDraw = true;
    EXPECT_THROW(DrawSegment(line, {0, 0}, {1, 1}, 0), ResultError);
}

TEST(StrokeStageTest, StrokeWidthIsSizeTimesOneAndAHalf)
{
    // These products are exact in binary floating point, so plain equality holds, as in 9 * 1.5 =
    // 13.5.
    EXPECT_EQ(StrokeWidth(1), 1.5f);
    EXPECT_EQ(StrokeWidth(4), 6.0f);
    EXPECT_EQ(StrokeWidth(9), 13.5f);
}

TEST(StrokeStageTest, JitteredStrokeDrawsFourJittersAfterTheWidthStep)
{
    RecordingLine line;
    ThreadRandom().Seed(99);
    Random expected(99);
    for (int i = 0; i < 200; ++i) {
        DrawJitteredStroke(line, 20.0f, 10, 20, 30, 40, 0x40FFFFFFu);
        // Declarators are evaluated left to right, which fixes the draw order as x0, y0, x1, y1;
        // swapping them would pair offsets with the wrong coordinates.
        const int jx0 = JitterDraw(expected), jy0 = JitterDraw(expected);
        const int jx1 = JitterDraw(expected), jy1 = JitterDraw(expected);
        const test::DrawnLine want{{10.0f + jx0, 20.0f + jy0}, {30.0f + jx1, 40.0f + jy1}, 0x40FFFFFFu, 20.0f};
        ASSERT_EQ(line.lines.back(), want);
    }
    EXPECT_EQ(line.setWidths, 1);
    // Equal states after 200 strokes show that each stroke took four draws and that setting the
    // width took none.
    EXPECT_EQ(ThreadRandom().State(), expected.State());
}

TEST(StrokeStageTest, ShiftedStrokeMovesOnlyXByHalfAPixel)
{
    RecordingLine line;
    DrawShiftedStroke(line, 1.5f, 7, 9, 6, 9, 0xA0123456u);
    ASSERT_EQ(line.lines.size(), 1u);
    EXPECT_EQ(line.lines[0], (test::DrawnLine{{7.5f, 9.0f}, {6.5f, 9.0f}, 0xA0123456u, 1.5f}));
}

TEST(StrokeStageTest, SubdividingStagesLiveInRecordBlocksAndGiveThemBack)
{
    // A block of a stage's size put back into the cache is the next one handed
    // out for that size, so a stage taking its storage there sits in it; deleting
    // it through the stage interface puts the block back again.
    struct Case {
        const char* name;
        // Must be the size of the concrete stage, because the cache hands blocks out by size.
        std::size_t bytes;
        std::function<std::unique_ptr<CStrokeStage>()> make;
    };
    const Case cases[] = {
        {"contour", sizeof(CContourStage),
         [] {
             return std::make_unique<CContourStage>(2);
         }},
        {"region fill", sizeof(CRegionFillStage),
         [] {
             return std::make_unique<CRegionFillStage>(3, true);
         }},
        {"dab", sizeof(CDabStage),
         [] {
             return std::make_unique<CDabStage>(6);
         }},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.bytes, kRecordBlockMinimum) << c.name;
        void* block = AcquireRecordBlock(c.bytes);
        ReleaseRecordBlock(block, c.bytes);
        std::unique_ptr<CStrokeStage> stage = c.make();
        // After its release the block is only compared as an address, never read. Equality also
        // needs the CStrokeStage part to sit at the very start of the object.
        EXPECT_EQ(static_cast<void*>(stage.get()), block) << c.name;
        stage.reset();
        void* again = AcquireRecordBlock(c.bytes);
        EXPECT_EQ(again, block) << c.name;
        // Hands the block back so that the test keeps no storage when the next case starts.
        ReleaseRecordBlock(again, c.bytes);
    }
}

TEST(StrokeStageTest, RecordStagesRefuseToDrawBeforePreparationAndCountTheStep)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CStrokeStage>()> make;
    };
    const Case cases[] = {
        {"contour",
         [] {
             return std::make_unique<CContourStage>(2);
         }},
        {"region fill",
         [] {
             return std::make_unique<CRegionFillStage>(3, true);
         }},
        {"dab",
         [] {
             return std::make_unique<CDabStage>(6);
         }},
        {"wipe",
         [] {
             return std::make_unique<CWipeStage>();
         }},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CStrokeStage> stage = c.make();
        RecordingLine line;
        try {
            stage->DrawStep(line);
            // Unlike FAIL, this does not leave the test, so the remaining stages are still tried.
            ADD_FAILURE() << c.name << " drew before preparation";
        } catch (const ArrayError& error) {
            EXPECT_EQ(error.code(), kInvalidArg) << c.name;
        }
        EXPECT_TRUE(line.lines.empty()) << c.name;
        // The step counts although the draw threw, so a stage has to advance its counter before
        // the record lookup fails.
        EXPECT_EQ(stage->GetStepsDone(), 1) << c.name;
    }
}

}  // namespace
}  // namespace kanvo
