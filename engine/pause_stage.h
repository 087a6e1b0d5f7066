// The pause: holds the finished picture for Duration x Speed x 60 steps, that is
// Duration seconds at 60 frames a second, drawing nothing.
#pragma once

#include <cstdint>

#include "engine/pause_timing.h"
#include "engine/stroke_stage.h"

namespace kanvo {

// Duration x Speed x 60 as a 32-bit signed count, saturated at the 32-bit range
// instead of overflowing: a huge setting means a very long pause, a negative one
// none at all.
std::int32_t PauseStepCount(std::int32_t duration, std::int32_t speed);

class CPauseStage : public CStrokeStage {
public:
    explicit CPauseStage(PauseTiming timing) : timing(timing) {}

    bool IsPrepared() const override { return true; }
    void DrawStep(ILine& line) override;
    std::int64_t SkipIdleSteps(std::int64_t maxSteps) override;
    bool IsFinished() const override { return stepsDone >= GetStepCount(); }
    // Read from the owner's fields each time, so a change takes effect at once.
    int GetStepCount() const override;
    int GetStepsDone() const override;

private:
    void Build(const std::uint8_t*, PreparationScratch&) override {}

    std::int32_t stepsDone = 0;
    PauseTiming timing;
};

}  // namespace kanvo
