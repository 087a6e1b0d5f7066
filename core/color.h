// Colour packing.  A packed colour is 0x00RRGGBB (blue in the low byte, the byte
// order of a source pixel); a drawing colour is 0xAARRGGBB.
#pragma once

#include <cstdint>

namespace kanvo {

constexpr std::uint32_t PackColor(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
}
constexpr std::uint32_t RedOf(std::uint32_t color) { return (color >> 16) & 0xFFu; }
constexpr std::uint32_t GreenOf(std::uint32_t color) { return (color >> 8) & 0xFFu; }
constexpr std::uint32_t BlueOf(std::uint32_t color) { return color & 0xFFu; }
constexpr std::uint32_t AlphaOf(std::uint32_t color) { return color >> 24; }

// The low three bytes of `color` under the alpha `alpha`.
constexpr std::uint32_t WithAlpha(std::uint32_t color, std::uint32_t alpha)
{
    return ((alpha & 0xFFu) << 24) | (color & 0x00FFFFFFu);
}

}  // namespace kanvo
