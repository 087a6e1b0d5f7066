// The texel formats of a locked level: bytes per texel and the decoding of one
// texel into blue, green, red and alpha.  Narrow channels are widened by bit
// replication (all ones gives 255, zero stays 0), wider ones keep their top 8
// bits, floats map 0.0 to 0 and 1.0 to 255 (clamped), and a format without alpha
// gives alpha 255.
#pragma once

#include <cstdint>

namespace kanvo {

// Bytes from one texel to the next, or 0 for a format outside the table.
int TexelBytes(int format) noexcept;

// Writes blue, green, red, alpha of the texel at `texel` (TexelBytes(format)
// bytes, little-endian) to bgra[0..3].  `format` must be one with TexelBytes > 0.
void ReadTexel(int format, const std::uint8_t* texel, std::uint8_t* bgra) noexcept;

// Widens an n-bit channel value (1 <= n <= 8) to 8 bits by bit replication.
constexpr std::uint8_t WidenChannel(std::uint32_t value, int bits) noexcept
{
    std::uint32_t out = 0;
    int shift = 8 - bits;
    while (shift > -bits) {
        out |= shift >= 0 ? value << shift : value >> -shift;
        shift -= bits;
    }
    return static_cast<std::uint8_t>(out & 0xFFu);
}

// A float channel as 8 bits: 0.0 and below (and NaN) give 0, 1.0 and above 255,
// values between are rounded to nearest.
std::uint8_t FloatToByte(float value) noexcept;

}  // namespace kanvo
