// Thread priority of the picture workers.
#pragma once

namespace kanvo {

// Lowers the calling thread's priority below normal. A failure only costs the
// main thread some frame time, so it is not reported.
void LowerThisThreadsPriority() noexcept;

}  // namespace kanvo
