#include "os/instance_lock.h"

#include <windows.h>

#include <cstdint>

#include "os/win32/system_error.h"
#include "os/win32/wide.h"

// The single-instance rule on Windows: the named mutex itself, created owned.
// The system reports ERROR_ALREADY_EXISTS when another process has made it, and
// destroys it when the last handle closes, also when a process dies.
//
// The handle is kept in the descriptor field: Windows keeps kernel handles within
// 32 bits so that they can pass between 32- and 64-bit processes, which makes the
// round trip through an int exact.

namespace kanvo {

namespace {

HANDLE AsHandle(int value) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value)); }

}  // namespace

InstanceLock::InstanceLock(const std::string& name) : path(name)
{
    const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, Wide(name).c_str());
    const DWORD error = ::GetLastError();
    if (mutex == nullptr) {
        // Another kind of object holds the name, or the system refused: only a
        // holder of the mutex means a second instance.
        problem = "cannot create the mutex \"" + name + "\": " + SystemMessage(error);
        state = error == ERROR_ACCESS_DENIED ? InstanceLockState::kHeldElsewhere : InstanceLockState::kUnavailable;
        return;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        state = InstanceLockState::kHeldElsewhere;
        return;
    }
    fd = static_cast<int>(reinterpret_cast<std::intptr_t>(mutex));
    state = InstanceLockState::kAcquired;
}

InstanceLock::~InstanceLock()
{
    if (state == InstanceLockState::kAcquired) {
        ::ReleaseMutex(AsHandle(fd));
        ::CloseHandle(AsHandle(fd));
    }
}

std::string InstanceLockPath(const std::string& name, const std::string&, const std::string&, const std::string&)
{
    // A named kernel object, not a file: its name is the whole address.
    return name;
}

}  // namespace kanvo
