// The single-instance rule: one lock per user, held for the life of the process.
// The lock is an flock on a file in the user's runtime folder ($XDG_RUNTIME_DIR),
// or, without one, in the temporary folder under a name that carries the user's
// name.  The system releases it when the process ends in any way, so a crashed
// run never blocks the next one.
#pragma once

#include <string>

namespace kanvo {

enum class InstanceLockState {
    kAcquired,       // this process holds the lock
    kHeldElsewhere,  // another process holds it: a second instance
    kUnavailable,    // the lock file could not be opened or locked: run without it
};

class InstanceLock {
public:
    // Tries once, without waiting, to take the lock called `name` (letters, digits,
    // '-' and '_'; other characters are replaced by '_').
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    InstanceLockState State() const noexcept { return state; }
    // The file the lock lives in (empty when no folder could be chosen).
    const std::string& Path() const noexcept { return path; }
    // Why the lock is unavailable (empty otherwise).
    const std::string& Problem() const noexcept { return problem; }

private:
    int fd = -1;
    InstanceLockState state = InstanceLockState::kUnavailable;
    std::string path;
    std::string problem;
};

// The file a lock called `name` lives in, for the given runtime folder (may be
// empty or unusable), temporary folder and user name.  A runtime folder counts
// only when it is an absolute path.
std::string InstanceLockPath(const std::string& name, const std::string& runtimeFolder, const std::string& tempFolder,
                             const std::string& userName);

}  // namespace kanvo
