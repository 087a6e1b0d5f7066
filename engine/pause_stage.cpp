#include "engine/pause_stage.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kanvo {

std::int32_t PauseStepCount(std::int32_t duration, std::int32_t speed)
{
    // The product of two 32-bit values and 60 fits in 64 bits (below 2^68 / 2^5).
    // Saturate in two stages to stay inside 64-bit range as well.
    const std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    const std::int64_t product = std::clamp<std::int64_t>(static_cast<std::int64_t>(duration) * speed, lo, hi) * 60;
    return static_cast<std::int32_t>(std::clamp(product, lo, hi));
}

void CPauseStage::DrawStep(ILine&)
{
    if (!IsFinished()) {
        ++stepsDone;
    }
}

std::int64_t CPauseStage::SkipIdleSteps(std::int64_t maxSteps)
{
    const std::int64_t left = static_cast<std::int64_t>(GetStepCount()) - stepsDone;
    const std::int64_t taken = std::max<std::int64_t>(0, std::min(maxSteps, left));
    stepsDone = static_cast<std::int32_t>(stepsDone + taken);
    return taken;
}

int CPauseStage::GetStepCount() const { return PauseStepCount(*timing.duration, *timing.speed); }

int CPauseStage::GetStepsDone() const { return std::min(stepsDone, GetStepCount()); }

}  // namespace kanvo
