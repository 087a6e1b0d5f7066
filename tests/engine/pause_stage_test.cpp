/*
 * Exercises a pause stage that counts steps and draws nothing. Its step count comes from two
 * integers that it reads through pointers, so the tests change the variables after construction
 * and watch the finished state and the reported steps follow.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/pause_stage.h"
#include "tests/support/recording_line.h"

namespace kanvo {
namespace {

TEST(PauseStageTest, StepCountIsDurationTimesSpeedTimesSixtySaturated)
{
    struct Case {
        std::int32_t duration, speed, steps;
    };
    // The product is clamped at both ends: -100000 x 100000 x 60 is -600000000000 and gives
    // INT_MIN, while INT_MIN x INT_MIN is positive and gives INT_MAX.
    for (const Case& c : {Case{5, 50, 15000}, Case{10, 250, 150000}, Case{0, 50, 0}, Case{5, 0, 0}, Case{-1, 50, -3000},
                          Case{INT_MAX, INT_MAX, INT_MAX}, Case{INT_MAX, 1, INT_MAX}, Case{INT_MIN, 1, INT_MIN},
                          Case{INT_MIN, INT_MIN, INT_MAX}, Case{-100000, 100000, INT_MIN}}) {
        EXPECT_EQ(PauseStepCount(c.duration, c.speed), c.steps) << c.duration << " x " << c.speed << " x 60";
    }
}

TEST(PauseStageTest, CountsStepsWithoutDrawingUntilTheCount)
{
    std::int32_t duration = 1;
    std::int32_t speed = 2;  // 120 steps
    CPauseStage stage(PauseTiming{&speed, &duration});
    EXPECT_TRUE(stage.IsPrepared());  // before Prepare as well
    test::RecordingLine line;
    for (int i = 0; i < 120; ++i) {
        EXPECT_FALSE(stage.IsFinished());
        stage.DrawStep(line);
    }
    EXPECT_TRUE(stage.IsFinished());
    stage.DrawStep(line);
    EXPECT_EQ(stage.GetStepsDone(), 120);
    EXPECT_TRUE(line.lines.empty());
    EXPECT_EQ(line.begins + line.ends + line.setWidths, 0);
}

TEST(PauseStageTest, TimingChangesTakeEffectAtOnce)
{
    std::int32_t duration = 5;
    std::int32_t speed = 50;
    const PauseTiming timing{&speed, &duration};
    CPauseStage stage(timing);
    test::RecordingLine line;
    for (int i = 0; i < 5000; ++i) stage.DrawStep(line);
    // The 5000 steps counted lie below the old total of 15000, so only the shorter duration
    // finishes the stage, and the reported steps are capped at the new total.
    duration = 1;  // 3000 steps, fewer than counted
    EXPECT_TRUE(stage.IsFinished());
    EXPECT_EQ(stage.GetStepsDone(), 3000);
    duration = 0;  // a zero or negative count finishes at once
    CPauseStage fresh(timing);
    EXPECT_TRUE(fresh.IsFinished());
    duration = -2;
    EXPECT_TRUE(fresh.IsFinished());
}

}  // namespace
}  // namespace kanvo
