#include "present/update_clock.h"

#include <algorithm>
#include <cmath>

namespace kanvo {

int UpdateClock::Due(double now) noexcept
{
    if (!started || !std::isfinite(now)) {
        started = true;
        start = std::isfinite(now) ? now : 0.0;
        done = 1;
        ++total;
        return 1;
    }
    // Updates whose moment has come: 0 .. floor((now - start) x 60), counted from 1.
    // (A nanosecond of slack: the moment SecondsUntilNext reported as reached is.)
    const double reached = std::floor((now - start + kEarlySeconds) * kUpdatesPerSecond + 1e-6) + 1.0;
    if (reached <= static_cast<double>(done)) {
        return 0;
    }
    const double owed = reached - static_cast<double>(done);
    if (owed > kMaxUpdatesPerFrame) {
        // Too far behind: run what one frame may, and count the schedule from here.
        start = now;
        done = 1;
        total += kMaxUpdatesPerFrame;
        return kMaxUpdatesPerFrame;
    }
    const int due = static_cast<int>(owed);
    done += due;
    total += due;
    return due;
}

double UpdateClock::SecondsUntilNext(double now) const noexcept
{
    if (!started) {
        return 0.0;
    }
    const double next = start + static_cast<double>(done) / kUpdatesPerSecond;
    return std::max(0.0, next - kEarlySeconds - now);
}

}  // namespace kanvo
