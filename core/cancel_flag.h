// A request to stop a piece of work early, set by one thread and read by another:
// the main thread sets it when the run ends, a worker's decoder and preparation
// read it between bounded pieces of work and give up with kAborted.  The flag is
// only ever set, never cleared, so a relaxed read that sees it late costs at most
// one more piece of work.
#pragma once

#include <atomic>

namespace kanvo {

class CancelFlag {
public:
    void Cancel() noexcept { cancelled.store(true, std::memory_order_relaxed); }
    bool IsCancelled() const noexcept { return cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled{false};
};

// Whether the work `flag` guards must stop now (no flag: never).
inline bool Cancelled(const CancelFlag* flag) noexcept { return flag != nullptr && flag->IsCancelled(); }

}  // namespace kanvo
