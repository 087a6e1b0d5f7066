// The colour-box subdivision shared by the contour, region fill and dab stages:
// the colour cube is split recursively at the mean of its channel with the largest
// weighted error, down to 2^depth boxes, and every pixel is labelled with the last
// box, in creation order, that holds it.
#pragma once

#include <cstdint>

#include "platform/growable_array.h"

namespace kanvo {

struct ColorBox {
    std::uint32_t mean;      // packed 0x00RRGGBB
    std::int32_t count;      // source pixels inside the box
    std::int32_t order;      // drawing order (region fill stages only)
    std::int32_t redError;   // weighted sums of squared deviations from the mean
    std::int32_t greenError;
    std::int32_t blueError;
    friend bool operator==(const ColorBox&, const ColorBox&) = default;
};

struct PixelCell {
    std::int32_t label;  // palette index of the pixel's box
    std::int32_t width;  // 1 after labelling; stroke width in the region fill stage
    std::uint8_t visited;
    std::uint8_t filled;
    friend bool operator==(const PixelCell&, const PixelCell&) = default;
};

struct ChannelWeights {
    double red;
    double green;
    double blue;
};

inline constexpr ChannelWeights kContourWeights{1.5, 2.0, 1.0};
inline constexpr ChannelWeights kUnitWeights{1.0, 1.0, 1.0};

// A pixel is inside the box lo..hi (packed colours) when each of its red, green
// and blue values lies between those of lo and hi, bounds included.
inline bool IsInsideBox(const std::uint8_t* pixel, std::uint32_t lo, std::uint32_t hi)
{
    const std::uint32_t b = pixel[0], g = pixel[1], r = pixel[2];
    return b >= (lo & 0xFFu) && b <= (hi & 0xFFu) && g >= ((lo >> 8) & 0xFFu) &&
           g <= ((hi >> 8) & 0xFFu) && r >= ((lo >> 16) & 0xFFu) && r <= ((hi >> 16) & 0xFFu);
}

// Measures the box lo..hi over the whole source buffer: pixel count, mean colour
// and weighted per-channel errors; drawing order 0.
ColorBox MeasureBox(const std::uint8_t* source, std::uint32_t lo, std::uint32_t hi,
                    ChannelWeights weights);

// Labels every source pixel inside lo..hi with `index` (width 1, flags cleared).
void LabelBox(const std::uint8_t* source, std::uint32_t lo, std::uint32_t hi, int index,
              PixelCell* cells);

// The whole subdivision from the full colour cube: `palette` receives exactly
// 2^depth boxes in depth-first order (lower half first) and each of the 65536
// `cells` its label, width 1 and cleared flags.
void Subdivide(const std::uint8_t* source, int depth, ChannelWeights weights,
               GrowableArray<ColorBox>& palette, PixelCell* cells);

}  // namespace kanvo
