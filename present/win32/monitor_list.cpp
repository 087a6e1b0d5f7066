#include "present/monitor_list.h"

#include <windows.h>

namespace kanvo {

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(monitor, &info)) {
        auto& monitors = *reinterpret_cast<std::vector<MonitorRect>*>(list);
        const RECT& r = info.rcMonitor;
        const MonitorRect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) {
            monitors.insert(monitors.begin(), rect);
        } else {
            monitors.push_back(rect);
        }
    }
    return TRUE;
}

}  // namespace

int PrimaryIndex(const std::vector<MonitorRect>& bounds, const std::vector<MonitorRect>& monitors)
{
    if (monitors.empty()) return 0;
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        if (bounds[i] == monitors.front()) return static_cast<int>(i);
    }
    return 0;
}

std::vector<MonitorRect> ListMonitors(void*)
{
    std::vector<MonitorRect> monitors;
    ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

}  // namespace kanvo
