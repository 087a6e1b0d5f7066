// Hosting in a foreign X11 window: a child window that fills the parent, made on
// a connection of our own, with the parent's structure events watched so that the
// child follows its size and the run ends when either window goes away.  X errors
// go to a private handler: an error about one of the hosted windows means the
// window vanished (the quit message follows); other errors are written to
// standard error.  Xlib's default handler, which ends the process, never runs.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "present/framework.h"

struct _XDisplay;

namespace kanvo {

class X11Host {
public:
    X11Host() = default;
    ~X11Host();
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    // Opens the connection and makes the child of `parent` (an X11 window id, or
    // kRootWindowParent), mapped, as large as the parent.  On failure returns the
    // code and sets `problem`.
    HRESULT CreateChild(std::uint64_t parent, std::string* problem);

    std::uint64_t Child() const noexcept { return child; }
    int Width() const noexcept { return width; }
    int Height() const noexcept { return height; }

    // Handles the events that arrived on our connection.  Returns false once the
    // parent or the child is gone.  `resized` is set when the child took a new size.
    bool Poll(bool* resized);

    // Destroys the child if it still exists and closes the connection.
    void Close() noexcept;

    // The window that has the desktop's focus: the window manager's active window,
    // else the window the input focus lies in, each only when it exists and is a
    // top-level window a window manager manages; 0 when none can be told, no
    // window manager runs or there is no display.
    static std::uint64_t ActiveWindow();

    // Makes every X error of the process one that is written to standard error (a
    // few times) and otherwise ignored, as the hosted window's errors are: the
    // display libraries' own requests may fail on a server in an unusual state (a
    // monitor's output without a controller, while monitors change), and Xlib's
    // default handler would end the run over it.  Call before the display opens.
    static void KeepRunningThroughErrors();

    // Asks the window manager to show `window` (on the connection `display`, an
    // X11 Display*) full screen on the monitor it is on: the _NET_WM_STATE_FULLSCREEN
    // state, taken off and put back so that a manager fits it to a monitor's new
    // size.  Without a manager nothing happens (the window's own rectangle counts).
    static void AskFullScreen(void* display, std::uint64_t window);

private:
    _XDisplay* display = nullptr;
    std::uint64_t parent = 0;
    std::uint64_t child = 0;
    int width = 0;
    int height = 0;
    bool gone = false;
};

}  // namespace kanvo
