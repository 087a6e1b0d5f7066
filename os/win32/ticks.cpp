#include "os/ticks.h"

#include <windows.h>

namespace kanvo {

// Milliseconds since the system started, wrapping at 2^32 as the callers expect.
std::uint32_t TickCount() noexcept { return static_cast<std::uint32_t>(::GetTickCount()); }

}  // namespace kanvo
