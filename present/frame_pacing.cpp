/*
 * Caps a requested wait at the time left before the next refresh.
 */
#include "present/frame_pacing.h"

#include <algorithm>

namespace kanvo {

double PacedWaitSeconds(double requested, double refreshSeconds, bool presentedLastFrame, double sinceLastPresent,
                        double reserve) noexcept
{
    double limit = requested;
    if (refreshSeconds > 0.0 && presentedLastFrame) {
        // Refresh 16 ms, elapsed 5, reserve 3: at most 8. Elapsed 14 gives -1, raised to 0 below.
        limit = std::min(limit, refreshSeconds - sinceLastPresent - reserve);
    }
    return std::max(0.0, limit);
}

}  // namespace kanvo
