/*
 * Converts single texels of the Direct3D 9 formats to four bytes in the order B, G, R, A.
 * ReadTexel selects the layout by format number, loads packed texels as little-endian integers,
 * cuts out the channels and stores them through Put. It reads at most TexelBytes(format) bytes at
 * p, so callers must have that many available; the two switches have to stay in step when a format
 * is added.
 */
#include "picture/picture_texel.h"

#include <cstring>

#include "picture/byte_order.h"
#include "picture/picture_loader.h"

namespace kanvo {

namespace {

float LoadFloat(const std::uint8_t* p) noexcept
{
    // The bits are copied with memcpy because reading an integer through a float pointer would
    // break the aliasing rules.
    const std::uint32_t bits = LoadLe32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void Put(std::uint8_t* bgra, std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) noexcept
{
    bgra[0] = static_cast<std::uint8_t>(b);
    bgra[1] = static_cast<std::uint8_t>(g);
    bgra[2] = static_cast<std::uint8_t>(r);
    bgra[3] = static_cast<std::uint8_t>(a);
}

// Channel `bits` wide at bit `shift` of `texel`, widened to 8 bits.
std::uint32_t Field(std::uint32_t texel, int shift, int bits) noexcept
{
    // For 5 bits the mask is 31: texel 0xF800 at shift 11 gives 31, the full value of the channel.
    return WidenChannel((texel >> shift) & ((1u << bits) - 1u), bits);
}

}  // namespace

int TexelBytes(int format) noexcept
{
    // The enum has a fixed underlying type, so casting an unlisted number is well defined; it
    // matches no case and ends at the 0 below.
    switch (static_cast<TexelFormat>(format)) {
        case TexelFormat::R3G3B2:
            return 1;
        case TexelFormat::R5G6B5:
        case TexelFormat::X1R5G5B5:
        case TexelFormat::A1R5G5B5:
        case TexelFormat::A4R4G4B4:
        case TexelFormat::A8R3G3B2:
        case TexelFormat::X4R4G4B4:
            return 2;
        case TexelFormat::R8G8B8:
            return 3;
        case TexelFormat::A8R8G8B8:
        case TexelFormat::X8R8G8B8:
        case TexelFormat::A2B10G10R10:
        case TexelFormat::A8B8G8R8:
        case TexelFormat::X8B8G8R8:
        case TexelFormat::A2R10G10B10:
            return 4;
        case TexelFormat::A16B16G16R16:
            return 8;
        case TexelFormat::A32B32G32R32F:
            return 16;
    }
    return 0;
}

std::uint8_t FloatToByte(float value) noexcept
{
    // Written as a negation because comparisons with NaN are false: value <= 0 would let NaN
    // through to the integer cast, which is undefined for it.
    if (!(value > 0.0f)) {
        return 0;  // also NaN
    }
    // Also takes infinity and keeps the product below within a byte.
    if (value >= 1.0f) {
        return 255;
    }
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 128.0 and so 128.
    return static_cast<std::uint8_t>(value * 255.0f + 0.5f);
}

void ReadTexel(int format, const std::uint8_t* p, std::uint8_t* bgra) noexcept
{
    switch (static_cast<TexelFormat>(format)) {
        case TexelFormat::R8G8B8:
            // Format names list channels from the highest bits down, so in little-endian memory
            // blue comes first.
            Put(bgra, p[0], p[1], p[2], 255);
            return;
        case TexelFormat::A8R8G8B8:
            Put(bgra, p[0], p[1], p[2], p[3]);
            return;
        case TexelFormat::X8R8G8B8:
            Put(bgra, p[0], p[1], p[2], 255);
            return;
        case TexelFormat::R5G6B5: {
            const std::uint32_t t = LoadLe16(p);
            Put(bgra, Field(t, 0, 5), Field(t, 5, 6), Field(t, 11, 5), 255);
            return;
        }
        case TexelFormat::X1R5G5B5: {
            const std::uint32_t t = LoadLe16(p);
            Put(bgra, Field(t, 0, 5), Field(t, 5, 5), Field(t, 10, 5), 255);
            return;
        }
        case TexelFormat::A1R5G5B5: {
            const std::uint32_t t = LoadLe16(p);
            Put(bgra, Field(t, 0, 5), Field(t, 5, 5), Field(t, 10, 5), Field(t, 15, 1));
            return;
        }
        case TexelFormat::A4R4G4B4: {
            const std::uint32_t t = LoadLe16(p);
            Put(bgra, Field(t, 0, 4), Field(t, 4, 4), Field(t, 8, 4), Field(t, 12, 4));
            return;
        }
        case TexelFormat::R3G3B2: {
            const std::uint32_t t = p[0];
            // Blue has only two bits, the lowest: 0xE0 is red 7 with green and blue 0.
            Put(bgra, Field(t, 0, 2), Field(t, 2, 3), Field(t, 5, 3), 255);
            return;
        }
        case TexelFormat::A8R3G3B2: {
            const std::uint32_t t = LoadLe16(p);
            // Colour sits in the low byte; the high byte is a full 8-bit alpha and needs no
            // widening.
            Put(bgra, Field(t, 0, 2), Field(t, 2, 3), Field(t, 5, 3), t >> 8);
            return;
        }
        case TexelFormat::X4R4G4B4: {
            const std::uint32_t t = LoadLe16(p);
            Put(bgra, Field(t, 0, 4), Field(t, 4, 4), Field(t, 8, 4), 255);
            return;
        }
        case TexelFormat::A2B10G10R10: {
            const std::uint32_t t = LoadLe32(p);
            // Ten-bit channels start at bits 0, 10 and 20. Shifting by two more keeps their top
            // eight bits, so 1023 becomes 255 and 512 becomes 128. Only the two-bit alpha needs
            // widening.
            Put(bgra, (t >> 22) & 0xFFu, (t >> 12) & 0xFFu, (t >> 2) & 0xFFu, Field(t, 30, 2));
            return;
        }
        case TexelFormat::A8B8G8R8:
            // Red is the first byte in memory here, so red and blue change places.
            Put(bgra, p[2], p[1], p[0], p[3]);
            return;
        case TexelFormat::X8B8G8R8:
            Put(bgra, p[2], p[1], p[0], 255);
            return;
        case TexelFormat::A2R10G10B10: {
            // As for A2B10G10R10, but with blue in the lowest ten bits and red at bit 20.
            const std::uint32_t t = LoadLe32(p);
            Put(bgra, (t >> 2) & 0xFFu, (t >> 12) & 0xFFu, (t >> 22) & 0xFFu, Field(t, 30, 2));
            return;
        }
        case TexelFormat::A16B16G16R16:
            // Little-endian 16-bit channels R, G, B, A: the high byte of each.
            Put(bgra, p[5], p[3], p[1], p[7]);
            return;
        case TexelFormat::A32B32G32R32F:
            // The floats lie in the order R, G, B, A; values outside 0..1 are clamped, so brighter
            // detail is lost.
            Put(bgra, FloatToByte(LoadFloat(p + 8)), FloatToByte(LoadFloat(p + 4)), FloatToByte(LoadFloat(p)),
                FloatToByte(LoadFloat(p + 12)));
            return;
    }
    // An unknown format gives transparent black without reading p.
    Put(bgra, 0, 0, 0, 0);
}

}  // namespace kanvo
