#include "os/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace kanvo {

namespace {

// Below normal priority: a nice value this much above the process's.
constexpr int kBelowNormalNice = 5;

}  // namespace

void LowerThisThreadsPriority() noexcept
{
    // On Linux a thread's nice value is its own.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) {
        (void)::setpriority(PRIO_PROCESS, tid, current + kBelowNormalNice);
    }
}

}  // namespace kanvo
