// The size of the primary display. The windowing layer installs the function that
// asks the display; until it does (or when there is no display, as in headless
// runs and tests) the size is 1920 x 1080.
#pragma once

#include <cstdint>

namespace kanvo {

struct DisplaySize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline constexpr DisplaySize kHeadlessDisplaySize{1920, 1080};

// One display mode of the primary display: size, refresh rate in hertz (0 when
// unknown) and pixel format (the windowing layer's own number; it only orders
// modes and tells modes of one size apart).
struct DisplayMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t refresh = 0;
    std::uint32_t format = 0;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// Asks the display; returns false when no display is present.
using DisplaySizeQuery = bool (*)(DisplaySize* size);

// Installs the query (nullptr removes it). Called on the main thread.
void SetDisplaySizeQuery(DisplaySizeQuery query) noexcept;

// The current size of the primary display, asked afresh at each call; the headless
// size when no query is installed, no display is present or it reports a size
// that is not positive.
DisplaySize PrimaryDisplaySize() noexcept;

}  // namespace kanvo
