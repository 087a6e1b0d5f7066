#include "present/x11_owner.h"

#include <windows.h>

// The configuration mode's hold on the window it was opened from, on Windows:
// the window disabled outright with EnableWindow for the run, and ours placed
// above all windows (HWND_TOPMOST, neither moved nor resized) until a failure's
// message box must be seen.

namespace kanvo {

namespace {

HWND AsWindow(std::uint64_t handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }

// The process a window belongs to (0 when it does not exist).
DWORD ProcessOf(HWND window)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process;
}

}  // namespace

X11Owner::~X11Owner() { Unblock(); }

bool X11Owner::Block(std::uint64_t window, std::uint64_t)
{
    Unblock();
    // A window of this process is never disabled: that could be the very window
    // that asks for it.
    if (window == 0 || !::IsWindow(AsWindow(window)) || ProcessOf(AsWindow(window)) == ::GetCurrentProcessId()) {
        return false;
    }
    ::EnableWindow(AsWindow(window), FALSE);
    blocker = window;
    owner = window;
    return true;
}

void X11Owner::Unblock() noexcept
{
    if (blocker != 0 && ::IsWindow(AsWindow(blocker))) {
        ::EnableWindow(AsWindow(blocker), TRUE);
    }
    blocker = 0;
    owner = 0;
}

void X11Owner::KeepAbove(std::uint64_t ours, std::uint64_t)
{
    if (::IsWindow(AsWindow(ours))) {
        ::SetWindowPos(AsWindow(ours), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

void X11Owner::DropAbove(std::uint64_t ours)
{
    if (::IsWindow(AsWindow(ours))) {
        ::SetWindowPos(AsWindow(ours), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

}  // namespace kanvo
