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

}  // namespace kanvo
