/*
 * Converts the system's signed process id to an unsigned 32-bit number.
 */
#include "os/process_id.h"

#include <unistd.h>

namespace kanvo {

std::uint32_t ProcessId() noexcept { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace kanvo
