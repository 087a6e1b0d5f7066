// The running process's id.
#pragma once

#include <cstdint>

namespace kanvo {

std::uint32_t ProcessId() noexcept;

}  // namespace kanvo
