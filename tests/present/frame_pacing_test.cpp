/*
 * A table checks how PacedWaitSeconds shortens a requested wait so that it ends before the next
 * refresh, less a reserve. When synchronised and just presented, the result is the smaller of the
 * request and refresh - since - reserve, but not below zero.
 */
#include "present/frame_pacing.h"

#include <gtest/gtest.h>

namespace kanvo {
namespace {

TEST(FramePacingTest, WaitsEndInTimeForTheNextRefresh)
{
    constexpr double kRefresh = 1.0 / 60.0;  // 16.67 ms
    struct Case {
        const char* name;
        double requested;
        double refresh;
        bool presented;
        double since;
        double reserve;
        double expected;
    };
    // With 5 ms gone and 4 ms reserved, a 16.67 ms refresh leaves 7.67 ms, less than the 10 ms
    // requested; with 1 ms gone it leaves 11.67 ms, so the request stands.
    const Case cases[] = {
        {"not synchronised: as asked", 0.010, 0.0, true, 0.015, 0.004, 0.010},
        {"nothing presented last: as asked", 0.010, kRefresh, false, 0.100, 0.004, 0.010},
        {"early in the frame: as asked", 0.010, kRefresh, true, 0.001, 0.004, 0.010},
        {"the update took 5 ms: shortened", 0.010, kRefresh, true, 0.005, 0.004, kRefresh - 0.009},
        {"the frame is late: no wait", 0.010, kRefresh, true, 0.020, 0.004, 0.0},
        {"exactly at the deadline: no wait", 0.010, kRefresh, true, kRefresh - 0.004, 0.004, 0.0},
        {"the short wait after drawing", 0.001, kRefresh, true, 0.0160, 0.002, 0.0},
        {"a 120 Hz display", 0.010, 1.0 / 120.0, true, 0.001, 0.002, 1.0 / 120.0 - 0.003},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PacedWaitSeconds(c.requested, c.refresh, c.presented, c.since, c.reserve), c.expected, 1e-9)
            << c.name;
    }
}

}  // namespace
}  // namespace kanvo
