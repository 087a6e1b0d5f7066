/*
 * Puts the calling thread below normal priority; a failure is ignored.
 */
#include "os/thread_priority.h"

#include <windows.h>

namespace kanvo {

void LowerThisThreadsPriority() noexcept
{
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace kanvo
