/*
 * Gives the calling process's id as a fixed-width 32-bit number.
 */
#include "os/process_id.h"

#include <windows.h>

namespace kanvo {

std::uint32_t ProcessId() noexcept { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

}  // namespace kanvo
