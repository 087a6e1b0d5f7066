// The configuration mode's hold on its parent window on Windows: EnableWindow on
// the parent, and the framework's window placed above all others (HWND_TOPMOST,
// neither moved nor resized).
#include <windows.h>

#include <cstdint>

// After windows.h, whose SendMessage macro the framework's header must not meet
// with its own member of that name first.
#undef SendMessage
#include "present/sdl_framework.h"

namespace kanvo {

void SdlFramework::EnableWindow(WindowHandle window, bool enable)
{
    const HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    if (::IsWindow(handle)) {
        ::EnableWindow(handle, enable ? TRUE : FALSE);
    }
}

void SdlFramework::KeepWindowOnTop()
{
    const HWND handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(GetWindow()));
    if (::IsWindow(handle)) {
        ::SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

}  // namespace kanvo
