// Canvas geometry: the 256 x 256 canvas, rectangles and points.
#pragma once

#include <cstdint>

namespace kanvo {

inline constexpr int kCanvasSize = 256;
inline constexpr int kCanvasPixels = kCanvasSize * kCanvasSize;
// The source buffer: 256 rows of 256 pixels, 4 bytes each (blue, green, red, alpha).
inline constexpr int kSourceBytes = kCanvasPixels * 4;

// Left, top, right, bottom; right and bottom one past the last pixel.
struct Rect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr Rect kWholeCanvas{0, 0, kCanvasSize, kCanvasSize};

struct Vec2 {
    float x;
    float y;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

}  // namespace kanvo
