#include "raster/surface.h"

#include <cstddef>
#include <new>
#include <string>

#include "core/result.h"

namespace kanvo {

namespace {

std::vector<std::uint32_t> AllocateTexels(int width, int height)
{
    if (width < 1 || width > Surface::kMaxSide || height < 1 || height > Surface::kMaxSide) {
        throw ResultError(kInvalidArg,
                          "surface size " + std::to_string(width) + " x " + std::to_string(height) + " is outside 1.." +
                              std::to_string(Surface::kMaxSide));
    }
    try {
        return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    } catch (const std::bad_alloc&) {
        throw ResultError(kOutOfMemory,
                          "no memory for a surface of " + std::to_string(width) + " x " + std::to_string(height));
    }
}

}  // namespace

Surface::Surface(int width, int height) : width_(width), height_(height), texels_(AllocateTexels(width, height)) {}

void Surface::Clear(std::uint32_t argb) noexcept
{
    const std::uint32_t texel = argb & 0x00FFFFFFu;
    for (std::uint32_t& t : texels_) {
        t = texel;
    }
}

void Surface::CheckInside(int x, int y) const
{
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
        throw ResultError(kInvalidArg,
                          "texel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                              std::to_string(width_) + " x " + std::to_string(height_) + " surface");
    }
}

std::uint32_t Surface::GetPixel(int x, int y) const
{
    CheckInside(x, y);
    return texels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Surface::SetPixel(int x, int y, std::uint32_t color)
{
    CheckInside(x, y);
    texels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
        color & 0x00FFFFFFu;
}

}  // namespace kanvo
