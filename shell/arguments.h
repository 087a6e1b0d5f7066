// The command line: the saver host's switches ("/s", "/p N" or "/p:N", "/c" or
// "/c:N") decided by the first two characters of the argument string, and XScreenSaver's "-root" and
// "-window-id ID" (with one dash or two), which run the preview mode in the window
// the host gives.
#pragma once

#include <string>
#include <vector>

#include "present/framework.h"

namespace kanvo {

enum class RunMode {
    kConfiguration,
    kFullScreen,
    kPreview,
};

struct RunRequest {
    RunMode mode = RunMode::kConfiguration;
    // The preview's window, or the configuration's parent (0: none).
    WindowHandle parent = 0;
    // The configuration's parent is the window in the foreground at the start (no
    // window was named).
    bool parentIsForeground = false;
    // Started by an X11 screen-saver host in a window of its own: one such run per
    // monitor, so the single-instance rule does not apply.
    bool hosted = false;
    // What the run should say on standard error before it starts (empty: nothing).
    std::string warning;
};

// The request of an argument list (the program's name left out), with the value
// of XSCREENSAVER_WINDOW (empty when it is not set).
RunRequest ParseRunArguments(const std::vector<std::string>& arguments, const std::string& xscreensaverWindow);

// A window id as XScreenSaver passes it: decimal, or hexadecimal after "0x";
// 0 for anything else (empty, other characters, more than 32 bits).
WindowHandle ParseWindowId(const std::string& text);

}  // namespace kanvo
