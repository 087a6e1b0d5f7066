#include "present/update_clock.h"

#include <gtest/gtest.h>

namespace kanvo {
namespace {

// Wakes at the moment the clock names (plus a loop's overhead) and counts updates:
// whatever the moments of the frames, the updates keep to 60 a second.
TEST(UpdateClockTest, KeepsSixtyASecondWhateverTheFrames)
{
    for (const double frame : {1.0 / 144.0, 1.0 / 60.0, 1.0 / 30.0, 0.0}) {
        SCOPED_TRACE(frame);
        UpdateClock clock;
        double now = 10.0;
        long long updates = 0;
        while (now < 15.0) {
            updates += clock.Due(now);
            now += frame > 0.0 ? frame : clock.SecondsUntilNext(now) + 0.0002;
        }
        EXPECT_NEAR(static_cast<double>(updates), 300.0, 1.0);
        EXPECT_EQ(clock.UpdatesRun(), updates);
    }
}

TEST(UpdateClockTest, StartsWithOneUpdateAndWaitsForTheNext)
{
    UpdateClock clock;
    EXPECT_EQ(clock.SecondsUntilNext(3.0), 0.0);
    EXPECT_EQ(clock.Due(3.0), 1);
    EXPECT_EQ(clock.Due(3.005), 0);
    EXPECT_NEAR(clock.SecondsUntilNext(3.005), 1.0 / 60.0 - 0.005 - UpdateClock::kEarlySeconds, 1e-9);
    // Woken exactly when told, the update is due.
    EXPECT_EQ(clock.Due(3.005 + clock.SecondsUntilNext(3.005)), 1);
}

// A frame late by two updates catches up; one later still drops the debt, so the
// scene never runs faster than 60 a second to make up for lost time.
TEST(UpdateClockTest, CatchesUpALittleThenRunsSlower)
{
    UpdateClock clock;
    EXPECT_EQ(clock.Due(0.0), 1);
    EXPECT_EQ(clock.Due(2.5 / 60.0), 2);
    EXPECT_EQ(clock.Due(1.0), UpdateClock::kMaxUpdatesPerFrame);
    EXPECT_EQ(clock.Due(1.0 + 0.5 / 60.0), 0);
    EXPECT_EQ(clock.Due(1.0 + 1.0 / 60.0), 1);
}

}  // namespace
}  // namespace kanvo
