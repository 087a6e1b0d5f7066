// A render-target surface: width x height texels of 32 bits, 0x00RRGGBB (the X8R8G8B8
// layout, top byte unused), row-major with row 0 at the top.  The surface always stores
// the unused byte as 0x00, so whole texels compare as plain integers.
#pragma once

#include <cstdint>
#include <vector>

namespace kanvo {

class Surface {
public:
    // The largest width or height accepted.
    static constexpr int kMaxSide = 16384;

    // Starts black.  A width or height outside 1..kMaxSide raises
    // ResultError(kInvalidArg); a failed allocation ResultError(kOutOfMemory).
    Surface(int width, int height);

    int GetWidth() const noexcept { return width_; }
    int GetHeight() const noexcept { return height_; }

    // Fills every texel with the red, green and blue of `argb`; alpha is ignored.
    void Clear(std::uint32_t argb) noexcept;

    // Checked access: a texel outside the surface raises ResultError(kInvalidArg).
    // SetPixel stores the low three bytes only.
    std::uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, std::uint32_t color);

    // All texels, row after row, GetWidth() to a row.  Writers through this pointer
    // keep the top byte 0x00.
    std::uint32_t* Pixels() noexcept { return texels_.data(); }
    const std::uint32_t* Pixels() const noexcept { return texels_.data(); }

    friend bool operator==(const Surface&, const Surface&) = default;

private:
    void CheckInside(int x, int y) const;

    int width_;
    int height_;
    std::vector<std::uint32_t> texels_;
};

// Source alpha over inverse source alpha, 8 bits per channel: each channel becomes
// round((src * a + dst * (255 - a)) / 255), with a the top byte of the colour and src
// its channel.  The numerator is at most 255 * 255 and never lies halfway between two
// multiples of 255 (255 is odd), so adding 127 and dividing by 255 rounds exactly.
// The destination's top byte is ignored; the result's is 0x00.
//
// Built once per colour, so that a run of texels only multiplies, adds and shifts:
// red and blue share one 32-bit word as two 16-bit lanes (each sum stays below
// 65280), and for such x the division x / 255 equals (x + 1 + (x >> 8)) >> 8.
// ApplyToRun computes the same, every channel of several texels at once in 16-bit
// lanes of a vector register where the processor has them.
class SourceOverBlend {
public:
    constexpr explicit SourceOverBlend(std::uint32_t argb) noexcept
        : inverse_(255u - (argb >> 24)),
          redBlue_(((((argb >> 16) & 0xFFu) * (argb >> 24) + 127u) << 16) | ((argb & 0xFFu) * (argb >> 24) + 127u)),
          green_(((argb >> 8) & 0xFFu) * (argb >> 24) + 127u)
    {
    }

    constexpr std::uint32_t Apply(std::uint32_t dst) const noexcept
    {
        std::uint32_t redBlue = (dst & 0x00FF00FFu) * inverse_ + redBlue_;
        std::uint32_t green = ((dst >> 8) & 0xFFu) * inverse_ + green_;
        redBlue = ((redBlue + 0x00010001u + ((redBlue >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        green = (green + 1u + (green >> 8)) >> 8;
        return redBlue | (green << 8);
    }

    // Apply on each of `count` texels from `texels` on (none when count <= 0).
    void ApplyToRun(std::uint32_t* texels, int count) const noexcept;

private:
    std::uint32_t inverse_;
    std::uint32_t redBlue_;  // src * a + 127 for red (high lane) and blue (low lane)
    std::uint32_t green_;
};

// One texel `dst` under the colour `argb` (see SourceOverBlend).
constexpr std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t argb) noexcept
{
    return SourceOverBlend(argb).Apply(dst);
}

}  // namespace kanvo
