/*
 * Filters a list of display modes by minimum size, then sorts it and removes repeats.
 */
#include <algorithm>
#include <tuple>

#include "present/framework.h"

namespace kanvo {

std::vector<DisplayMode> SortedDisplayModes(std::vector<DisplayMode> modes)
{
    std::erase_if(modes, [](const DisplayMode& mode) { return mode.width < 640 || mode.height < 480; });
    const auto key = [](const DisplayMode& mode) {
        return std::make_tuple(mode.width, mode.height, mode.format, mode.refresh);
    };
    std::sort(modes.begin(), modes.end(), [&](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
    // std::unique drops only neighbouring repeats, so this relies on the sort having brought equal
    // modes together.
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    return modes;
}

}  // namespace kanvo
