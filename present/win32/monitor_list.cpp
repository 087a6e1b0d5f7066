/*
 * Lists the desktop's monitors, primary first, through a callback that EnumDisplayMonitors runs
 * before it returns; saving and restoring the primary mode changes nothing here.
 */
#include "present/monitor_list.h"

#include <windows.h>

namespace kanvo {

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is set beforehand.
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(monitor, &info)) {
        auto& monitors = *reinterpret_cast<std::vector<MonitorRect>*>(list);
        const RECT& r = info.rcMonitor;
        // Left 1920 and right 3840 give width 1920; left can be negative.
        const MonitorRect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) {
            monitors.insert(monitors.begin(), rect);
        } else {
            monitors.push_back(rect);
        }
    }
    // FALSE would end the enumeration; a monitor whose query failed is just left out.
    return TRUE;
}

}  // namespace

std::vector<MonitorRect> ListMonitors(void*)
{
    std::vector<MonitorRect> monitors;
    ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

SavedMode SavePrimaryMode() { return {}; }

bool RestorePrimaryMode(const SavedMode&) { return true; }

}  // namespace kanvo
