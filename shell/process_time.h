// The processor time the whole process has used, all its threads together.
#pragma once

namespace kanvo {

// Seconds of processor time since the process started (0 where the system
// cannot tell).
double ProcessCpuSeconds() noexcept;

}  // namespace kanvo
