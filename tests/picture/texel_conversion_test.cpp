/*
 * These tests pin down how ConvertLevel turns a 256 x 256 picture level into four-byte pixels in
 * blue, green, red, alpha order. Small helpers pack one texel into bytes and Level repeats it over
 * a whole level, so a table row needs only a format, a texel and the pixel expected. One test
 * covers how each listed format widens its channels, the next covers how source positions are
 * computed, using a texel that varies with x and y. The last feeds levels that must be refused and
 * checks that the output buffer stays untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/result.h"
#include "picture/texel_conversion.h"

namespace kanvo {
namespace {

struct TexelCase {
    TexelFormat format;
    // Its length doubles as the texel size: Level steps by it and the test derives the pitch from
    // it, so a missing or extra byte moves every later texel.
    std::vector<std::uint8_t> texel;  // one texel, little-endian
    const char* bgra;                 // the pixel it gives
};

// The four channels become one string, so a failed comparison prints the whole pixel rather than a
// single byte.
std::string Bgra(const std::uint8_t* p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

// Shifting instead of copying memory keeps the low byte first on any host: 0x1234 gives 0x34,
// 0x12.
std::vector<std::uint8_t> Le16(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }
std::vector<std::uint8_t> Le32(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
std::vector<std::uint8_t> Floats(float r, float g, float b, float a)
{
    // Four floats of four bytes each, stored in the order R, G, B, A; memcpy keeps their exact bit
    // patterns.
    std::vector<std::uint8_t> out(16);
    std::memcpy(out.data(), &r, 4);
    std::memcpy(out.data() + 4, &g, 4);
    std::memcpy(out.data() + 8, &b, 4);
    std::memcpy(out.data() + 12, &a, 4);
    return out;
}

// A 256 x 256 level filled with `texel`, its rows `pitch` bytes apart; the
// padding between rows is garbage that must not show.
PictureLevel Level(TexelFormat format, const std::vector<std::uint8_t>& texel, int pitch)
{
    PictureLevel level{static_cast<int>(format), pitch,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(pitch) * 256, 0xA5)};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            std::memcpy(&level.bytes[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * texel.size()],
                        texel.data(), texel.size());
        }
    }
    return level;
}

TEST(TexelConversionTest, EveryFormatOfTheTableWithItsWideningRule)
{
    // Narrow channels widen by repeating their bits. In R3G3B2, 10001001b splits into red 100b,
    // green 010b and blue 01b, which become 10010010b = 146, 01001001b = 73 and 01010101b = 85.
    // For four bits this equals multiplying by 17, so 0x1234 as A4R4G4B4 gives alpha 17, red 34,
    // green 51 and blue 68. An X or absent alpha must come out as 255.
    const TexelCase cases[] = {
        {TexelFormat::R8G8B8, {10, 20, 30}, "10,20,30,255"},
        {TexelFormat::A8R8G8B8, {10, 20, 30, 40}, "10,20,30,40"},
        {TexelFormat::X8R8G8B8, {10, 20, 30, 40}, "10,20,30,255"},
        // 5-6-5: all ones is 255, zero is 0; 10000b -> 10000100b, 100000b -> 10000010b.
        {TexelFormat::R5G6B5, Le16(0xFFFF), "255,255,255,255"},
        {TexelFormat::R5G6B5, Le16(0x0000), "0,0,0,255"},
        {TexelFormat::R5G6B5, Le16(16u << 11 | 32u << 5 | 16u), "132,130,132,255"},
        {TexelFormat::R5G6B5, Le16(1u << 11 | 1u << 5 | 1u), "8,4,8,255"},
        {TexelFormat::X1R5G5B5, Le16(0x7FFF), "255,255,255,255"},
        {TexelFormat::X1R5G5B5, Le16(1u << 10 | 2u << 5 | 3u), "24,16,8,255"},
        {TexelFormat::A1R5G5B5, Le16(0x8000 | 31u), "255,0,0,255"},
        {TexelFormat::A1R5G5B5, Le16(31u << 5), "0,255,0,0"},
        {TexelFormat::A4R4G4B4, Le16(0x1234), "68,51,34,17"},
        {TexelFormat::R3G3B2, {0xFF}, "255,255,255,255"},
        {TexelFormat::R3G3B2, {0b100'010'01}, "85,73,146,255"},
        {TexelFormat::A8R3G3B2, Le16(0x7F00 | 0b001'111'10), "170,255,36,127"},
        {TexelFormat::X4R4G4B4, Le16(0xF0F0), "0,255,0,255"},
        // 10-bit channels keep their top 8 bits; 2-bit alpha times 85.
        {TexelFormat::A2B10G10R10, Le32(1u << 30 | 0x3FFu << 20 | 0x200u << 10 | 0x003u), "255,128,0,85"},
        {TexelFormat::A2R10G10B10, Le32(3u << 30 | 0x3FFu << 20 | 0x200u << 10 | 0x004u), "1,128,255,255"},
        {TexelFormat::A2R10G10B10, Le32(2u << 30), "0,0,0,170"},
        {TexelFormat::A8B8G8R8, {10, 20, 30, 40}, "30,20,10,40"},
        {TexelFormat::X8B8G8R8, {10, 20, 30, 40}, "30,20,10,255"},
        // 16-bit channels R, G, B, A: the high byte of each.
        {TexelFormat::A16B16G16R16, {0xFF, 0x12, 0x00, 0x34, 0x80, 0x56, 0x7F, 0x78}, "86,52,18,120"},
        // Floats: 0 -> 0, 1 -> 255, outside clamped, between rounded.
        {TexelFormat::A32B32G32R32F, Floats(1.0f, 0.5f, 0.0f, 1.0f), "0,128,255,255"},
        {TexelFormat::A32B32G32R32F, Floats(-3.0f, 7.0f, 0.25f, 0.0f), "64,255,0,0"},
    };
    auto pixels = std::make_unique<std::uint8_t[]>(kSourceBytes);
    for (const TexelCase& c : cases) {
        SCOPED_TRACE("format " + std::to_string(static_cast<int>(c.format)) + " expecting " + c.bgra);
        // A pitch larger than the row, so that both the row step and the texel
        // step are used.
        const int pitch = static_cast<int>(c.texel.size()) * 256 + 12;
        ConvertLevel(Level(c.format, c.texel, pitch), pixels.get());
        // The first pixel, the end of the first row, column 77 of row 128 and the very last pixel:
        // a wrong row or texel step would reach padding or misaligned bytes at one of the later
        // ones.
        for (int k : {0, 255, 256 * 128 + 77, kCanvasPixels - 1}) {
            ASSERT_EQ(Bgra(&pixels[static_cast<std::size_t>(k) * 4]), c.bgra) << "pixel " << k;
        }
    }
}

TEST(TexelConversionTest, WalksRowsByThePitchAndTexelsByTheirSize)
{
    // R5G6B5 with a distinct value per texel: pixel (x, y) must come from byte
    // y * pitch + 2 x.
    const int pitch = 600;
    // A row needs 512 bytes, so 88 bytes of 0xFF follow each; reading them by mistake would give
    // white, which the zero green check catches.
    PictureLevel level{static_cast<int>(TexelFormat::R5G6B5), pitch, std::vector<std::uint8_t>(pitch * 256, 0xFF)};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Blue carries x modulo 32 and red y modulo 32, with green left at zero. At x = 37, y
            // = 3 the value is 5 | 3 << 11 = 0x1805, stored as 0x05, 0x18.
            const std::uint32_t v = static_cast<std::uint32_t>(x % 32) | static_cast<std::uint32_t>(y % 32) << 11;
            level.bytes[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 2] = std::uint8_t(v);
            level.bytes[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 2 + 1] =
                std::uint8_t(v >> 8);
        }
    }
    auto pixels = std::make_unique<std::uint8_t[]>(kSourceBytes);
    ConvertLevel(level, pixels.get());
    // The steps 5 and 3 share no factor with 32, so the samples still meet all 32 values of both
    // channels.
    for (int y = 0; y < 256; y += 5) {
        for (int x = 0; x < 256; x += 3) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(x)) * 4];
            // Five bits widen to eight by repeating the top three below them: 5 becomes 40 | 1 =
            // 41.
            ASSERT_EQ(p[0], (x % 32) << 3 | (x % 32) >> 2);
            ASSERT_EQ(p[1], 0);
            ASSERT_EQ(p[2], (y % 32) << 3 | (y % 32) >> 2);
            ASSERT_EQ(p[3], 255);
        }
    }
}

TEST(TexelConversionTest, FormatOutsideTheTableOrShortLevelFailsAndWritesNothing)
{
    auto pixels = std::make_unique<std::uint8_t[]>(kSourceBytes);
    // A known fill makes any write by a failing conversion visible in the final loop.
    std::memset(pixels.get(), 0x5A, kSourceBytes);
    // Each row breaks one thing: an unsupported format, a pitch 4 below the 1024 used elsewhere, a
    // buffer one byte short, or a negative pitch. The reason is a fragment that the error text
    // must contain.
    const struct {
        PictureLevel level;
        HRESULT code;
        const char* reason;
    } cases[] = {
        {{28, 1024, std::vector<std::uint8_t>(1024 * 256)}, kNotSupported, "texel format 28"},  // A8
        {{50, 1024, std::vector<std::uint8_t>(1024 * 256)}, kNotSupported, "texel format 50"},  // L8
        {{21, 1020, std::vector<std::uint8_t>(1024 * 256)}, kInvalidArg, "pitch 1020"},
        {{21, 1024, std::vector<std::uint8_t>(1024 * 256 - 1)}, kInvalidArg, "too small"},
        {{21, -1024, std::vector<std::uint8_t>(1024 * 256)}, kInvalidArg, "too small"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            ConvertLevel(c.level, pixels.get());
            // Reached only if ConvertLevel returned normally; without it, a level wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ResultError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    // Checked once after all the cases, since they share the buffer and nothing refills it between
    // them.
    for (int k = 0; k < kSourceBytes; ++k) {
        ASSERT_EQ(pixels[static_cast<std::size_t>(k)], 0x5A);
    }
}

}  // namespace
}  // namespace kanvo
