#include "present/monitor_list.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace kanvo {

std::vector<MonitorRect> ListMonitors(void* nativeDisplay)
{
    std::vector<MonitorRect> monitors;
    // Without the caller's connection, a short one of our own.
    Display* own = nativeDisplay == nullptr ? XOpenDisplay(nullptr) : nullptr;
    auto* display = nativeDisplay != nullptr ? static_cast<Display*>(nativeDisplay) : own;
    if (display == nullptr) {
        return monitors;
    }
    struct CloseOwn {
        Display* own;
        ~CloseOwn()
        {
            if (own != nullptr) XCloseDisplay(own);
        }
    } closeOwn{own};
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Monitors came with RandR 1.5.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105) {
        return monitors;
    }
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (info == nullptr) {
        return monitors;
    }
    for (int i = 0; i < count; ++i) {
        const MonitorRect rect{info[i].x, info[i].y, info[i].width, info[i].height};
        if (rect.width <= 0 || rect.height <= 0) continue;
        if (info[i].primary) {
            monitors.insert(monitors.begin(), rect);
        } else {
            monitors.push_back(rect);
        }
    }
    XRRFreeMonitors(info);
    return monitors;
}

}  // namespace kanvo
