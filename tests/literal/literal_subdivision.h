// The colour-box subdivision in its literal form: every box is measured by two
// passes over the whole source buffer and labelled by one more.  The oracle of
// the fast subdivision and its benchmark baseline.
#pragma once

#include <cstdint>

#include "engine/color_subdivision.h"

namespace kanvo::literal {

// A pixel is inside the box lo..hi (packed colours) when each of its red, green
// and blue values lies between those of lo and hi, bounds included.
inline bool IsInsideBox(const std::uint8_t* pixel, std::uint32_t lo, std::uint32_t hi)
{
    const std::uint32_t b = pixel[0], g = pixel[1], r = pixel[2];
    return b >= (lo & 0xFFu) && b <= (hi & 0xFFu) && g >= ((lo >> 8) & 0xFFu) && g <= ((hi >> 8) & 0xFFu) &&
        r >= ((lo >> 16) & 0xFFu) && r <= ((hi >> 16) & 0xFFu);
}

// Measures the box lo..hi over the whole source buffer: pixel count, mean colour
// and weighted per-channel errors; drawing order 0.
ColorBox MeasureBox(const std::uint8_t* source, std::uint32_t lo, std::uint32_t hi, ChannelWeights weights);

// Labels every source pixel inside lo..hi with `index` (width 1, flags cleared).
void LabelBox(const std::uint8_t* source, std::uint32_t lo, std::uint32_t hi, int index, PixelCell* cells);

// The whole subdivision from the full colour cube, box after box in depth-first
// order, lower half first.
void Subdivide(const std::uint8_t* source, int depth, ChannelWeights weights, GrowableArray<ColorBox>& palette,
               PixelCell* cells);

}  // namespace kanvo::literal
