// The monitors of the desktop as the windowing system lists them now, the primary
// first: their rectangles on the virtual screen.  Asked again at every display
// change, since the toolkit's own list may lag behind (SDL's X11 layer does not
// follow every RandR change).
#pragma once

#include <cstdint>
#include <vector>

namespace kanvo {

struct MonitorRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

// `nativeDisplay`: the X11 Display* the caller's windows live on (null: a short
// connection of its own; unused under Windows).  Empty when the system cannot tell.
std::vector<MonitorRect> ListMonitors(void* nativeDisplay);

// The primary monitor's mode as the system has it before a full-screen run
// changes it, to be given back at the end: the toolkit's own restore cannot be
// relied on when the display has several monitors (on X11, SDL puts back the
// mode of a display whose output may have lost its controller meanwhile, and
// sizes the whole screen to the one monitor).  Opaque outside monitor_list.cpp;
// empty under Windows, where the system gives the mode back itself when the
// full-screen window goes.
struct SavedMode {
    bool valid = false;
    unsigned long controller = 0;
    unsigned long mode = 0;
    int x = 0;
    int y = 0;
    unsigned short rotation = 0;
    std::vector<unsigned long> outputs;
};

SavedMode SavePrimaryMode();
// Puts the saved mode back where it is not the primary's any more; false when
// that failed (the windowing system's errors are reported as they come).
bool RestorePrimaryMode(const SavedMode& saved);

}  // namespace kanvo
