/*
 * Encodes small pictures in memory, loads them through the picture loader and compares the size
 * and pixels it returns with values worked out here. The level is sampled as 256 x 256 pixels of
 * blue, green, red and alpha, while width and height are those of the upright input picture, so a
 * test must map input pixels to level pixels before it looks. LevelPixel fetches one such pixel
 * and Bgra turns it into text for exact comparison; lossy JPEG is compared channel by channel with
 * a tolerance. Where no expected pixels are worked out, two loads of the same content are compared
 * with each other. The tests share no state, and each builds the pictures it needs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/result.h"
#include "picture/picture_loader.h"
#include "tests/support/picture_fixtures.h"

namespace kanvo {
namespace {

using fixtures::Bytes;
using fixtures::Picture;

// The loader's level for pixel (x, y): blue, green, red, alpha.
const std::uint8_t* LevelPixel(const LoadedPicture& picture, int x, int y)
{
    // Rows are found by pitch, the bytes from one row to the next, and pixels take 4 bytes. There
    // is no range check: x and y must lie within the level, and the pointer is good only while
    // `picture` lives.
    return &picture.level.bytes[static_cast<std::size_t>(y) * picture.level.pitch + static_cast<std::size_t>(x) * 4];
}

// `p` must point at 4 readable bytes. As text, one EXPECT_EQ covers all four channels and a
// failure prints them together, for example "85,0,170,255".
std::string Bgra(const std::uint8_t* p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
}

// One kind of file with the pattern it is tested on. The pattern must fit what the kind can hold,
// or the exact comparison fails: no alpha for 24-bit kinds, equal channels for grey, at most 256
// colours for 8-bit palettes.
struct LosslessCase {
    const char* name;
    fixtures::PatternOptions pattern;
    std::function<Bytes(const Picture&)> write;
};

// Pictures of 256 x 256 already have the size of the level, so nothing is scaled and each byte of
// the level must equal the input. A kind belongs in this table only if it stores the chosen
// pattern without loss.
TEST(PictureLoaderTest, LosslessKindsOf256By256ReachTheLevelUnchanged)
{
    const fixtures::PatternOptions opaque{};
    const fixtures::PatternOptions withAlpha{.alpha = true};
    const fixtures::PatternOptions grey{.grey = true};
    const fixtures::PatternOptions palette{.alpha = true, .colours = 200};
    const fixtures::PatternOptions opaquePalette{.colours = 256};
    const LosslessCase cases[] = {
        {"bmp24.bmp", opaque,
         [](const Picture& p) {
             return fixtures::BmpBytes(p, {.bits = 24});
         }},
        {"bmp24-top-down.dib", opaque,
         [](const Picture& p) {
             return fixtures::BmpBytes(p, {.bits = 24, .topDown = true});
         }},
        {"bmp32.bmp", opaque,
         [](const Picture& p) {
             return fixtures::BmpBytes(p, {.bits = 32});
         }},
        {"bmp8.bmp", opaquePalette,
         [](const Picture& p) {
             return fixtures::BmpBytes(p, {.bits = 8});
         }},
        {"bmp8-top-down.bmp", opaquePalette,
         [](const Picture& p) {
             return fixtures::BmpBytes(p, {.bits = 8, .topDown = true});
         }},
        {"tga24.tga", opaque,
         [](const Picture& p) {
             return fixtures::TgaBytes(p);
         }},
        {"tga32-top-down.tga", withAlpha,
         [](const Picture& p) {
             return fixtures::TgaBytes(p, {.alpha = true, .topDown = true});
         }},
        {"tga-rle.tga", opaquePalette,
         [](const Picture& p) {
             return fixtures::TgaBytes(p, {.rle = true});
         }},
        {"tga32-rle.tga", palette,
         [](const Picture& p) {
             return fixtures::TgaBytes(p, {.rle = true, .alpha = true});
         }},
        {"p6.ppm", opaque,
         [](const Picture& p) {
             return fixtures::PpmBytes(p);
         }},
        {"p3.ppm", opaque,
         [](const Picture& p) {
             return fixtures::PpmBytes(p, true);
         }},
        {"rgba.png", withAlpha,
         [](const Picture& p) {
             return fixtures::PngBytes(p);
         }},
        {"rgb.png", opaque,
         [](const Picture& p) {
             return fixtures::PngBytes(p, {.layout = fixtures::PngLayout::kRgb});
         }},
        {"grey.png", grey,
         [](const Picture& p) {
             return fixtures::PngBytes(p, {.layout = fixtures::PngLayout::kGrey});
         }},
        {"palette-trns.png", palette,
         [](const Picture& p) {
             return fixtures::PngBytes(p, {.layout = fixtures::PngLayout::kPalette});
         }},
        {"rgba16.png", withAlpha,
         [](const Picture& p) {
             return fixtures::PngBytes(p, {.layout = fixtures::PngLayout::kRgba16});
         }},
        {"adam7.png", withAlpha,
         [](const Picture& p) {
             return fixtures::PngBytes(p, {.interlaced = true});
         }},
        {"a8r8g8b8.dds", withAlpha,
         [](const Picture& p) {
             return fixtures::DdsA8R8G8B8Bytes(p);
         }},
    };
    fixtures::TempDir dir;
    for (const LosslessCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Not const, because row 7 is overwritten before the picture is encoded. The expected
        // bytes come from the same edited picture.
        Picture picture = fixtures::Pattern(256, 256, c.pattern);
        // A row of equal pixels, so that run-length kinds write repeat packets too.
        for (int x = 1; x < 256; ++x) {
            // Copying pixel (0, 7) along its row brings in no new colour, so palette patterns stay
            // within their limit. The loop starts at 1 since memcpy must not be given the same
            // pixel as source and target.
            std::memcpy(picture.At(x, 7), picture.At(0, 7), 4);
        }
        const std::string path = fixtures::Write(dir.File(c.name), c.write(picture));
        const LoadedPicture loaded = LoadPicture(path);
        EXPECT_EQ(loaded.width, 256);
        EXPECT_EQ(loaded.height, 256);
        EXPECT_EQ(loaded.level.format, static_cast<int>(TexelFormat::A8R8G8B8));
        // 256 pixels of 4 bytes with no padding; the comparison of whole buffers below relies on
        // it.
        EXPECT_EQ(loaded.level.pitch, 1024);
        // Compares 256 * 256 * 4 = 262144 bytes at once. A failure says only that something
        // differs, not where.
        EXPECT_TRUE(loaded.level.bytes == picture.Bgra());
    }
}

// Covers kinds that lose bits or colour on the way, so the expected pixels are worked out by hand
// for four points instead of comparing the whole level. Each expected list must keep the order of
// `points` in the loop below.
TEST(PictureLoaderTest, SmallPicturesOfEachKindDecodeAndScaleUp)
{
    // 8 x 4 pictures scale up by 32 x 64: output pixel (32 i + 16, 64 j + 32)
    // shows input pixel (i, j) exactly.
    fixtures::TempDir dir;
    struct Case {
        const char* name;
        Bytes bytes;
        // expected blue, green, red, alpha of input pixels (0, 0), (7, 0), (3, 2), (7, 3)
        std::array<std::array<int, 4>, 4> expected;
    };
    // Each channel follows its own formula, so swapped channels or axes show up. The largest
    // values are 252, 255, 255 and 227, so the casts cut nothing off. Pixel (3, 2) is red 108,
    // green 170, blue 165, alpha 98.
    Picture base(8, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            base.Set(x, y, static_cast<std::uint8_t>(x * 36), static_cast<std::uint8_t>(y * 85),
                     static_cast<std::uint8_t>(255 - x * 30), static_cast<std::uint8_t>(x * 32 + y));
        }
    }
    // The fixture stores red first and the level blue first, hence the order 2, 1, 0. Without
    // alpha the level must be opaque, 255.
    const auto px = [&](int x, int y, bool alpha) {
        const std::uint8_t* p = base.At(x, y);
        return std::array<int, 4>{p[2], p[1], p[0], alpha ? p[3] : 255};
    };
    const auto expectAll = [&](bool alpha) {
        return std::array<std::array<int, 4>, 4>{px(0, 0, alpha), px(7, 0, alpha), px(3, 2, alpha), px(7, 3, alpha)};
    };
    // 5-6-5 keeps the top bits and widens them again.
    const auto widen565 = [&](int x, int y) {
        // Repeating the top bits in the low ones maps 0 to 0 and the largest value to 255. Pixel
        // (3, 2) has red 108, 108 >> 3 = 13, widened to 104 | 3 = 107; green 170 becomes 42 and
        // then 168 | 2 = 170; blue 165 becomes 20 and then 160 | 5 = 165.
        const std::uint8_t* p = base.At(x, y);
        const int r = p[0] >> 3, g = p[1] >> 2, b = p[2] >> 3;
        return std::array<int, 4>{b << 3 | b >> 2, g << 2 | g >> 4, r << 3 | r >> 2, 255};
    };
    Bytes dds565;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t* p = base.At(x, y);
            // Red goes to bits 11 to 15, green to 5 to 10, blue to 0 to 4, low byte first. Pixel
            // (3, 2) packs 13, 42 and 20 into 0x6D54. Rows are stored top first.
            fixtures::PutLe16(dds565, (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
        }
    }
    // The grey file takes its level from the red channel, x * 36: 7 * 36 = 252 and 3 * 36 = 108.
    // Its alpha is kept as stored.
    std::vector<Case> cases = {
        {"bmp16.bmp",
         fixtures::BmpBytes(base, {.bits = 16}),
         {widen565(0, 0), widen565(7, 0), widen565(3, 2), widen565(7, 3)}},
        {"r5g6b5.dds",
         fixtures::DdsBytes(8, 4, fixtures::kDdsR5G6B5, dds565),
         {widen565(0, 0), widen565(7, 0), widen565(3, 2), widen565(7, 3)}},
        {"tga-rle-alpha.tga", fixtures::TgaBytes(base, {.rle = true, .alpha = true}), expectAll(true)},
        {"grey-alpha-interlaced.png",
         fixtures::PngBytes(base, {.layout = fixtures::PngLayout::kGreyAlpha, .interlaced = true}),
         {std::array<int, 4>{0, 0, 0, base.At(0, 0)[3]},
          {252, 252, 252, base.At(7, 0)[3]},
          {108, 108, 108, base.At(3, 2)[3]},
          {252, 252, 252, base.At(7, 3)[3]}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedPicture loaded = LoadPicture(fixtures::Write(dir.File(c.name), c.bytes));
        EXPECT_EQ(loaded.width, 8);
        EXPECT_EQ(loaded.height, 4);
        const int points[4][2] = {{0, 0}, {7, 0}, {3, 2}, {7, 3}};
        for (int k = 0; k < 4; ++k) {
            // Input pixel (3, 2), for example, is looked up at level pixel (112, 160).
            const std::uint8_t* p = LevelPixel(loaded, points[k][0] * 32 + 16, points[k][1] * 64 + 32);
            const auto& e = c.expected[static_cast<std::size_t>(k)];
            EXPECT_EQ(Bgra(p),
                      std::to_string(e[0]) + "," + std::to_string(e[1]) + "," + std::to_string(e[2]) + "," +
                          std::to_string(e[3]))
                << "input pixel " << points[k][0] << "," << points[k][1];
        }
    }
}

// Writes the run-length codes by hand, so each kind of code is met at a known place. Expected rows
// are listed top first although the codes fill the picture from the bottom row up.
TEST(PictureLoaderTest, RunLengthBmpDecodesRunsLiteralsDeltasAndEnds)
{
    fixtures::TempDir dir;
    // Entries are 0xRRGGBB: index 1 is red, 2 green, 3 blue. Index 0 is black, which is also what
    // pixels skipped by a delta or an early end of line must show.
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const char* k = "0,0,0,255";
    const char* r = "0,0,255,255";
    const char* g = "0,255,0,255";
    const char* b = "255,0,0,255";
    const struct {
        const char* name;
        int width;
        int height;
        int bits;
        // In an escape, a 0 byte comes first: 0 ends the line, 1 ends the bitmap, 2 is a delta and
        // 3 or more a literal count. The 4-bit data {3, 0x12} gives indices 1, 2, 1; {0, 3, 0x31,
        // 0x20} gives 3, 1, 2 and leaves the last nibble unused.
        Bytes data;
        std::vector<std::vector<const char*>> rows;  // top row first
    } cases[] = {
        // Bottom row: 2 red, then a delta of (1, 1) to row 1, x 3: one blue, end
        // of line; top row: a literal of 3 (padded), end of bitmap.
        {"rle8.bmp",
         4,
         3,
         8,
         {2, 1, 0, 2, 1, 1, 1, 3, 0, 0, 0, 3, 2, 3, 2, 0, 0, 1},
         {{g, b, g, k}, {k, k, k, b}, {r, r, k, k}}},
        // A run of alternating indices 1 and 2, a literal of 3 nibbles, the end.
        {"rle4.bmp", 6, 1, 4, {3, 0x12, 0, 3, 0x31, 0x20, 0, 1}, {{r, g, r, b, r, g}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedPicture loaded = LoadPicture(
            fixtures::Write(dir.File(c.name), fixtures::BmpRleBytes(c.width, c.height, c.bits, palette, c.data)));
        EXPECT_EQ(loaded.width, c.width);
        EXPECT_EQ(loaded.height, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // The level pixel at the middle of input pixel x, in whole numbers. With a width
                // of 6, x = 1 gives 3 * 256 / 12 = 64 and x = 5 gives 234; with a height of 3,
                // rows 0 to 2 give 42, 128 and 213.
                const int ox = (2 * x + 1) * 256 / (2 * c.width);
                const int oy = (2 * y + 1) * 256 / (2 * c.height);
                EXPECT_EQ(Bgra(LevelPixel(loaded, ox, oy)),
                          c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                    << "pixel " << x << "," << y;
            }
        }
    }
}

// Values are multiplied by 255 and rounded: 0.5 gives 127.5, so 128, and 0.25 gives 63.75, so 64.
// Anything below 0 gives 0, anything above 1 gives 255, and NaN must give 0.
TEST(PictureLoaderTest, FloatPicturesMapZeroToZeroAndOneTo255Clamped)
{
    fixtures::TempDir dir;
    // PFM: 4 x 1 pixels, red = -1, 0, 0.5, 1; green = 2, 0.25, NaN, 1; blue 1e30.
    const float nan = std::nanf("");
    // Red, green, blue for each pixel in turn. Pixel 2 is (0.5, NaN, 1e30) and must come out as
    // blue 255, green 0, red 128.
    const std::vector<float> rgb = {-1.0f, 2.0f, 1e30f, 0.0f, 0.25f, 1e30f, 0.5f, nan, 1e30f, 1.0f, 1.0f, 1e30f};
    const LoadedPicture pfm = LoadPicture(fixtures::Write(dir.File("f.pfm"), fixtures::PfmBytes(4, 1, rgb)));
    EXPECT_EQ(pfm.width, 4);
    EXPECT_EQ(pfm.height, 1);
    // Each of the 4 input pixels covers 64 level columns, so 32, 96, 160 and 224 are their
    // middles. With a single input row, any level row will do.
    EXPECT_EQ(Bgra(LevelPixel(pfm, 32, 100)), "255,255,0,255");
    EXPECT_EQ(Bgra(LevelPixel(pfm, 96, 100)), "255,64,0,255");
    EXPECT_EQ(Bgra(LevelPixel(pfm, 160, 100)), "255,0,128,255");
    EXPECT_EQ(Bgra(LevelPixel(pfm, 224, 100)), "255,255,255,255");

    // HDR: 16 x 2 RGBE pixels, run-length scanlines.  (m, e) = (128, 129) is
    // 1.0, (64, 128) is 0.25, exponent 0 is black, (200, 140) is far above 1.
    std::vector<std::uint8_t> rgbe;
    // A sample is m / 256 * 2^(e - 128): 128 with exponent 129 is 1.0, and 200 with exponent 140
    // is 3200, which must clamp to 255. The left and right halves and the two rows give four
    // areas, and the points checked below lie well away from their edges. Run-length scanlines
    // need a width of at least 8.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (x < 8) {
                rgbe.insert(rgbe.end(), {128, 64, 0, static_cast<std::uint8_t>(y == 0 ? 129 : 128)});
            } else {
                rgbe.insert(rgbe.end(), {200, 200, 200, static_cast<std::uint8_t>(y == 0 ? 140 : 0)});
            }
        }
    }
    for (const bool rle : {true, false}) {
        SCOPED_TRACE(rle ? "run-length" : "flat");
        const LoadedPicture hdr = LoadPicture(fixtures::Write(dir.File("h.hdr"), fixtures::HdrBytes(16, 2, rgbe, rle)));
        EXPECT_EQ(hdr.width, 16);
        EXPECT_EQ(hdr.height, 2);
        EXPECT_EQ(Bgra(LevelPixel(hdr, 10, 10)), "0,128,255,255");  // 1.0, 0.5, 0
        EXPECT_EQ(Bgra(LevelPixel(hdr, 10, 200)), "0,64,128,255");  // 0.5, 0.25, 0
        EXPECT_EQ(Bgra(LevelPixel(hdr, 200, 10)), "255,255,255,255");
        EXPECT_EQ(Bgra(LevelPixel(hdr, 200, 200)), "0,0,0,255");
    }
}

// White space and comments of a text PGM are scanned in the reader's buffer:
// comments that cross the buffer's end (every 64 KiB) are skipped whole, and
// the picture reads as its binary form.
TEST(PictureLoaderTest, TextPgmCommentsAcrossTheReadBufferMatchBinary)
{
    const fixtures::Picture p = fixtures::Pattern(64, 64, {.grey = true});
    // Both headers give the same size and maximum, so the two files differ only in how the samples
    // are written.
    std::string text = "P2\n64 64\n255\n";
    Bytes binary;
    fixtures::PutText(binary, "P5\n64 64\n255\n");
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The pattern is grey, so the red channel is the sample. A line break or a tab must
            // follow it at once, or its digits would run into what comes next.
            text += std::to_string(p.At(x, y)[0]);
            // Comments of 1 to 4 KiB, with a '#' and digits inside.
            text += (x + y) % 3 == 0 ? "\r\n" : "\t# 12 #" + std::string(1000 + (x * 37 + y * 11) % 3000, '9') + "\n";
            binary.push_back(p.At(x, y)[0]);
        }
    }
    const Bytes textBytes(text.begin(), text.end());
    // Makes sure that the text spans more than 50 buffers. Without this a smaller text could pass
    // with hardly a comment crossing a buffer's end.
    ASSERT_GT(textBytes.size(), 50u * 65536);
    const LoadedPicture a = LoadPictureFromMemory(textBytes.data(), textBytes.size(), "text.pgm");
    const LoadedPicture b = LoadPictureFromMemory(binary.data(), binary.size(), "binary.pgm");
    // Both pictures go through the same scaling, so equal samples must give equal levels.
    EXPECT_EQ(a.level.bytes, b.level.bytes);
}

// Run-length HDR scanlines are decoded in the reader's buffer: runs and
// literals that cross the buffer's end (every 64 KiB) decode as the same
// pixels as flat scanlines.
TEST(PictureLoaderTest, RunLengthHdrAcrossTheReadBufferMatchesFlat)
{
    constexpr int kWidth = 1000;
    constexpr int kHeight = 3000;  // about 10 MiB of run-length data, 160 buffers
    std::vector<std::uint8_t> rgbe(static_cast<std::size_t>(kWidth) * kHeight * 4);
    // A fixed seed and wrapping 32-bit arithmetic give the same samples on every run, so a failure
    // can be repeated.
    std::uint32_t state = 7;
    for (std::size_t k = 0; k < rgbe.size(); ++k) {
        // The top 4 bits are below 6 in 6 of 16 cases, and then the sample of the same channel one
        // pixel back is repeated. Run-length HDR stores each channel of a scanline separately, so
        // these repeats become runs. The test k >= 4 keeps the first pixel from reading before the
        // start.
        state = state * 1664525u + 1013904223u;
        // Stretches of equal samples (runs) among noise (literals).
        rgbe[k] = (state >> 28) < 6 && k >= 4 ? rgbe[k - 4] : static_cast<std::uint8_t>(state >> 20);
    }
    const Bytes rle = fixtures::HdrBytes(kWidth, kHeight, rgbe, true);
    const Bytes flat = fixtures::HdrBytes(kWidth, kHeight, rgbe, false);
    // Keeps the data long enough for runs and literals to meet many buffer ends; a pattern that
    // compresses too well would stop here.
    ASSERT_GT(rle.size(), 100u * 65536);
    const LoadedPicture a = LoadPictureFromMemory(rle.data(), rle.size(), "rle.hdr");
    const LoadedPicture b = LoadPictureFromMemory(flat.data(), flat.size(), "flat.hdr");
    // 3,000,000 pixels are reduced to one level on both sides, so this compares the scaled
    // results, not the samples themselves.
    EXPECT_EQ(a.level.bytes, b.level.bytes);
}

// One 4 x 4 block of each block format, then the same block type over 8 x 8.
TEST(PictureLoaderTest, BlockCompressedDdsDecodes)
{
    fixtures::TempDir dir;
    // Colour end points: red (0xF800) and blue (0x001F); indices per pixel row:
    // row 0: 0 0 0 0, row 1: 1 1 1 1, row 2: 2 2 2 2, row 3: 3 3 3 3.
    const Bytes colour4 = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
    // The same end points swapped: blue first, as 0x001F, then red. That order selects three
    // colours, where index 2 is the average, 127.5 rounded to 128, and index 3 is transparent
    // black. In the four-colour block, index 2 is two thirds red and one third blue: 170 and 85.
    const Bytes colour3 = {0x1F, 0x00, 0x00, 0xF8, 0x00, 0x55, 0xAA, 0xFF};  // c0 <= c1
    // BC2 alpha rows: 0, 5, 10, 15 (times 17); BC3 alpha: end points 255 and 0,
    // rows of indices 0, 1, 2, 7 (255, 0, 6/7 and 1/7 of 255: 219 and 36).
    const Bytes alpha2 = {0x00, 0x00, 0x55, 0x55, 0xAA, 0xAA, 0xFF, 0xFF};
    // The end points come first, then 48 bits of indices, 8 bytes in all. With the first end point
    // larger than the second, indices 2 to 7 are steps of a seventh between them.
    Bytes alpha3 = {255, 0};
    {
        std::uint64_t bits = 0;
        const int rows[4] = {0, 1, 2, 7};
        for (int k = 0; k < 16; ++k) {
            // Pixel k takes 3 bits from bit 3 * k, so the last starts at bit 45. The value must be
            // 64 bits wide before the shift, since shifting an int that far is undefined.
            bits |= std::uint64_t(rows[k / 4]) << (3 * k);
        }
        for (int k = 0; k < 6; ++k) {
            // Writes the low byte first, as the format stores it; the top 16 bits of `bits` stay
            // zero and are left out.
            alpha3.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
    }
    // `block` holds 8 bytes for DXT1 and 16 for DXT3 and DXT5, where the alpha half must come
    // before the colour half.
    struct Case {
        const char* name;
        const char* fourCC;
        Bytes block;
        const char* rows[4];  // BGRA of each pixel row
    };
    const Case cases[] = {
        {"bc1.dds", "DXT1", colour4, {"0,0,255,255", "255,0,0,255", "85,0,170,255", "170,0,85,255"}},
        {"bc1-three-colours.dds", "DXT1", colour3, {"255,0,0,255", "0,0,255,255", "128,0,128,255", "0,0,0,0"}},
        {"bc2.dds",
         "DXT3",
         [&] {
             Bytes b = alpha2;
             b.insert(b.end(), colour4.begin(), colour4.end());
             return b;
         }(),
         {"0,0,255,0", "255,0,0,85", "85,0,170,170", "170,0,85,255"}},
        {"bc3.dds",
         "DXT5",
         [&] {
             Bytes b = alpha3;
             b.insert(b.end(), colour4.begin(), colour4.end());
             return b;
         }(),
         {"0,0,255,255", "255,0,0,0", "85,0,170,219", "170,0,85,36"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data;
        for (int k = 0; k < 4; ++k) {
            // 7 x 6 pixels need 2 blocks across and 2 down, as partly used blocks are stored
            // whole.
            data.insert(data.end(), c.block.begin(), c.block.end());  // 2 x 2 blocks
        }
        const fixtures::DdsFormat format{0x4, fixtures::DdsFourCC(c.fourCC), 0, {0, 0, 0, 0}};
        // 7 x 6: the blocks cover 8 x 8, the last column and two rows are cut off.
        const LoadedPicture loaded =
            LoadPicture(fixtures::Write(dir.File(c.name), fixtures::DdsBytes(7, 6, format, data)));
        EXPECT_EQ(loaded.width, 7);
        EXPECT_EQ(loaded.height, 6);
        // Rows 0 to 3 are read at level rows 21, 64, 106 and 149. All pixels of an input row are
        // equal, so the column matters little.
        for (int r = 0; r < 4; ++r) {
            // Input row r, column 1 sits around output (256 * 1.5 / 7, 256 * (r + 0.5) / 6).
            EXPECT_EQ(Bgra(LevelPixel(loaded, 55, (2 * r + 1) * 256 / 12)), c.rows[r]) << "row " << r;
        }
        // Input row 4 repeats block row 0 of the second block row.
        EXPECT_EQ(Bgra(LevelPixel(loaded, 55, 9 * 256 / 12)), c.rows[0]);
    }
}

// JPEG is lossy, so flat quadrants are checked at their middles with a tolerance. Quadrants of 48
// x 32 end on multiples of 16, which keeps their edges on block borders even where colour is
// stored at half size.
TEST(PictureLoaderTest, JpegDecodesWithItsOwnSizeAndColours)
{
    fixtures::TempDir dir;
    // Quadrants red, green, blue, white, 48 x 32 pixels each, in a 96 x 64 picture.
    Picture picture(96, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Numbers the quadrants 0 top left, 1 top right, 2 bottom left, 3 bottom right; pixel
            // (60, 40) gives 2 + 1 = 3. The expected colours and centres below use the same order.
            const int q = (y >= 32) * 2 + (x >= 48);
            const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            picture.Set(x, y, colours[q][0], colours[q][1], colours[q][2]);
        }
    }
    const struct {
        const char* name;
        fixtures::JpegOptions options;
    } cases[] = {
        {"baseline", {}},
        {"progressive", {.progressive = true}},
        {"grey", {.colour = fixtures::JpegColour::kGrey}},
        {"Adobe CMYK", {.colour = fixtures::JpegColour::kAdobeCmyk}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedPicture loaded =
            LoadPicture(fixtures::Write(dir.File("q.jpg"), fixtures::JpegBytes(picture, c.options)));
        EXPECT_EQ(loaded.width, 96);
        EXPECT_EQ(loaded.height, 64);
        // Blue, green, red, alpha, the order of the level, while `colours` above is red, green,
        // blue.
        int expected[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
        if (c.options.colour == fixtures::JpegColour::kGrey) {
            // Grey from the red channel: red and white quadrants light, the others black.
            for (int q = 0; q < 4; ++q) {
                const int v = q == 0 || q == 3 ? 255 : 0;
                expected[q][0] = expected[q][1] = expected[q][2] = v;
            }
        }
        // The level is square whatever the input's shape, so each quadrant covers 128 x 128 level
        // pixels with its middle at 64 or 192.
        const int centres[4][2] = {{64, 64}, {192, 64}, {64, 192}, {192, 192}};
        for (int q = 0; q < 4; ++q) {
            const std::uint8_t* p = LevelPixel(loaded, centres[q][0], centres[q][1]);
            // This `c` is the channel and hides the case `c` of the outer loop.
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(p[c], expected[q][c], 12) << "quadrant " << q << " channel " << c;
            }
        }
    }
}

// EXIF orientation: the level is the upright picture and the size is upright.
TEST(PictureLoaderTest, JpegExifOrientationGivesTheUprightPicture)
{
    fixtures::TempDir dir;
    // Stored 128 x 64: quadrants red (top left), green, blue, white.
    Picture picture(128, 64);
    // Red, green, blue, so the checks below compare p[2] with e[0] and p[0] with e[2].
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            const int q = (y >= 32) * 2 + (x >= 64);
            picture.Set(x, y, colours[q][0], colours[q][1], colours[q][2]);
        }
    }
    // For each orientation: the stored quadrant seen at upright top left, top
    // right, bottom left, bottom right (0 red, 1 green, 2 blue, 3 white).
    const struct {
        // Orientation 6, for example, is shown turned a quarter clockwise: the stored bottom left
        // (2, blue) appears at the top left and the stored top left (0, red) at the top right,
        // hence {2, 0, 3, 1}.
        int orientation;
        int quadrants[4];
    } cases[] = {
        {1, {0, 1, 2, 3}}, {2, {1, 0, 3, 2}}, {3, {3, 2, 1, 0}}, {4, {2, 3, 0, 1}},
        {5, {0, 2, 1, 3}}, {6, {2, 0, 3, 1}}, {7, {3, 1, 2, 0}}, {8, {1, 3, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const LoadedPicture loaded = LoadPicture(
            fixtures::Write(dir.File("o.jpg"), fixtures::JpegBytes(picture, {.exifOrientation = c.orientation})));
        // Orientations 5 to 8 swap rows and columns, so 128 x 64 is reported as 64 x 128. The
        // centres below serve both shapes, because the level is square.
        const bool turned = c.orientation >= 5;
        EXPECT_EQ(loaded.width, turned ? 64 : 128);
        EXPECT_EQ(loaded.height, turned ? 128 : 64);
        const int centres[4][2] = {{64, 64}, {192, 64}, {64, 192}, {192, 192}};
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t* p = LevelPixel(loaded, centres[k][0], centres[k][1]);
            const std::uint8_t* e = colours[c.quadrants[k]];
            EXPECT_NEAR(p[2], e[0], 12) << "upright quadrant " << k;
            EXPECT_NEAR(p[1], e[1], 12) << "upright quadrant " << k;
            EXPECT_NEAR(p[0], e[2], 12) << "upright quadrant " << k;
        }
    }
}

// A large JPEG decodes at a reduced DCT scale but reports its own size, and the
// reduced decode still matches the picture.
TEST(PictureLoaderTest, LargeJpegIsReducedWhileDecodingAndKeepsItsSize)
{
    fixtures::TempDir dir;
    Picture picture(2100, 1100);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Red rises evenly from 0 to 255 across and green down, with blue constant. An even
            // ramp stays the same under averaging, so the expected values do not depend on the
            // scale used for decoding.
            picture.Set(x, y, static_cast<std::uint8_t>(x * 255 / 2099), static_cast<std::uint8_t>(y * 255 / 1099), 90);
        }
    }
    const LoadedPicture loaded = LoadPicture(fixtures::Write(dir.File("big.jpeg"), fixtures::JpegBytes(picture)));
    EXPECT_EQ(loaded.width, 2100);
    EXPECT_EQ(loaded.height, 1100);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{128, 128}, std::pair{255, 255}, std::pair{200, 30}}) {
        const std::uint8_t* p = LevelPixel(loaded, x, y);
        // The ramp at the middle of level column x: 0.5 at x = 0, 128.0 at x = 128 and 254.5 at x
        // = 255, rounded. The tolerance of 4 takes up JPEG loss and rounding.
        EXPECT_NEAR(p[2], (x + 0.5) * 255 / 256, 4) << x << "," << y;
        EXPECT_NEAR(p[1], (y + 0.5) * 255 / 256, 4) << x << "," << y;
        EXPECT_NEAR(p[0], 90, 4);
        EXPECT_EQ(p[3], 255);
    }
}

// Loading from memory runs the same decoders as loading the file: the same
// level and size for every kind, and the same refusal with the given name.
TEST(PictureLoaderTest, FromMemoryLoadsLikeTheFile)
{
    fixtures::TempDir dir;
    const Picture picture = fixtures::Pattern(40, 30);
    std::vector<std::uint8_t> rgbe(40 * 30 * 4, 120);
    // A JPEG whose orientation block comes after another APP1 block (XMP).
    Bytes turned = fixtures::JpegBytes(picture, {.exifOrientation = 6});
    // The length 0x000A counts its own 2 bytes and the 8 characters after it. The block goes in
    // after the 2-byte start marker, so a reader that stops at the first APP1 block misses the
    // orientation.
    const Bytes xmp = {0xFF, 0xE1, 0x00, 0x0A, 'h', 't', 't', 'p', ':', '/', '/', 'x'};
    turned.insert(turned.begin() + 2, xmp.begin(), xmp.end());
    const Bytes png = fixtures::PngBytes(picture);
    // The last two cases are damaged: a PNG cut after 60 bytes and a BMP of 3 bytes. For them the
    // comparison is between error messages.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a.bmp", fixtures::BmpBytes(picture)},
        {"a.tga", fixtures::TgaBytes(picture, {.rle = true})},
        {"a.ppm", fixtures::PpmBytes(picture, true)},
        {"a.pfm", fixtures::PfmBytes(40, 30, std::vector<float>(40 * 30 * 3, 0.25f))},
        {"a.hdr", fixtures::HdrBytes(40, 30, rgbe)},
        {"a.dds", fixtures::DdsA8R8G8B8Bytes(picture)},
        {"a.png", fixtures::PngBytes(picture, {.interlaced = true})},
        {"a.jpg", fixtures::JpegBytes(picture)},
        {"turned.jpg", turned},
        {"cut.png", Bytes(png.begin(), png.begin() + 60)},
        {"text.bmp", Bytes{'B', 'M', 'x'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixtures::Write(dir.File(c.name), c.bytes);
        std::string fileError;
        // Declared outside the try block because the memory load below compares against it. It
        // stays empty when the file is refused.
        LoadedPicture fromFile{};
        try {
            fromFile = LoadPicture(path);
        } catch (const ResultError& error) {
            fileError = error.what();
        }
        try {
            // The path is passed as the name, so a refusal must read exactly as it did for the
            // file.
            const LoadedPicture fromMemory = LoadPictureFromMemory(c.bytes.data(), c.bytes.size(), path);
            // An empty `fileError` means that the file loaded. If only one of the two ways refuses
            // the bytes, either this check or the one in the catch block below fails.
            EXPECT_EQ(fileError, "");
            EXPECT_EQ(fromMemory.width, fromFile.width);
            EXPECT_EQ(fromMemory.height, fromFile.height);
            EXPECT_TRUE(fromMemory.level.bytes == fromFile.level.bytes);
        } catch (const ResultError& error) {
            EXPECT_EQ(error.what(), fileError);
        }
    }
    // The loop would also pass if both ways missed the orientation, so the size is checked by
    // itself: 40 x 30 with orientation 6 is 30 wide when upright.
    EXPECT_EQ(LoadPicture(dir.File("turned.jpg")).width, 30);
}

}  // namespace
}  // namespace kanvo
