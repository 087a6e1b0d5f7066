#include "os/ticks.h"

#include <time.h>

namespace kanvo {

std::uint32_t TickCount() noexcept
{
    // CLOCK_BOOTTIME counts from boot and goes on through suspend, as the tick
    // count of a saver's host does; the low 32 bits of the milliseconds wrap.
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        clock_gettime(CLOCK_MONOTONIC, &now);
    }
    const std::uint64_t ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

}  // namespace kanvo
