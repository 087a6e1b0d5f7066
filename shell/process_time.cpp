/*
 * Reads the process's processor clock and joins its seconds and nanoseconds into one number.
 */
#include "shell/process_time.h"

#include <time.h>

namespace kanvo {

double ProcessCpuSeconds() noexcept
{
    timespec now{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) {
        return 0.0;
    }
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace kanvo
