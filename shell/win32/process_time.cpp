/*
 * Sums the kernel and user time of all this process's threads, in seconds.
 */
#include "shell/process_time.h"

#include <windows.h>

namespace kanvo {

namespace {

double Seconds(const FILETIME& time)
{
    // Widened first, as shifting a 32-bit value by 32 is undefined; high 1, low 0 gives about
    // 429.5 seconds.
    const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
        static_cast<unsigned long long>(time.dwLowDateTime);
    return static_cast<double>(ticks) / 1e7;  // 100-nanosecond units
}

}  // namespace

double ProcessCpuSeconds() noexcept
{
    FILETIME creation{};
    FILETIME exit{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        // A failed query reads the same as no time used.
        return 0.0;
    }
    return Seconds(kernel) + Seconds(user);
}

}  // namespace kanvo
