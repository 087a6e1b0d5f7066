// Writers of hostile picture files for the loader's tests and the hostile-file
// benchmark: tiny files that claim huge pictures or endless work (decompression
// bombs, runs that never end a row, chunks that lie about their length, JPEG
// files with hundreds of scans).
#pragma once

#include <png.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/picture_fixtures.h"

namespace kanvo::hostile {

using fixtures::Bytes;

inline void PutBe16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

inline void PutBe32(Bytes& b, std::uint32_t v)
{
    PutBe16(b, v >> 16);
    PutBe16(b, v & 0xFFFFu);
}

// RLE8 BMP of width x height whose data is `pairs` runs of 255 pixels that
// never end a row (and then the file ends).
inline Bytes BmpEndlessRuns(int width, int height, std::size_t pairs)
{
    Bytes data(pairs * 2);
    for (std::size_t k = 0; k < pairs; ++k) {
        data[k * 2] = 255;
    }
    return fixtures::BmpRleBytes(width, height, 8, {0x000000, 0xFFFFFF}, data);
}

// RLE8 BMP of width x height whose data is `deltas` moves of 255 columns right.
inline Bytes BmpEndlessDeltas(int width, int height, std::size_t deltas)
{
    Bytes data;
    for (std::size_t k = 0; k < deltas; ++k) {
        data.insert(data.end(), {0, 2, 255, 0});
    }
    return fixtures::BmpRleBytes(width, height, 8, {0x000000, 0xFFFFFF}, data);
}

// RLE8 BMP of width x height holding only the end-of-bitmap code.
inline Bytes BmpRleBomb(int width, int height)
{
    return fixtures::BmpRleBytes(width, height, 8, {0x000000, 0xFFFFFF}, {0, 1});
}

// RLE TGA (24-bit) of width x height made of repeat packets of 128 pixels.
inline Bytes TgaRleBomb(int width, int height)
{
    Bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    fixtures::PutLe16(b, static_cast<std::uint32_t>(width));
    fixtures::PutLe16(b, static_cast<std::uint32_t>(height));
    b.insert(b.end(), {24, 0x20});
    const std::int64_t pixels = std::int64_t{width} * height;
    for (std::int64_t k = 0; k < pixels; k += 128) {
        b.insert(b.end(), {0xFF, 10, 20, 30});
    }
    return b;
}

// Radiance HDR of width (8 to 32767) x height whose scanlines are runs of 127.
inline Bytes HdrRleBomb(int width, int height)
{
    Bytes b;
    fixtures::PutText(b,
                      "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                          std::to_string(width) + "\n");
    Bytes line = {2, 2, static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width)};
    for (int c = 0; c < 4; ++c) {
        for (int x = 0; x < width; x += 127) {
            const int run = std::min(127, width - x);
            line.insert(line.end(),
                        {static_cast<std::uint8_t>(128 + run), static_cast<std::uint8_t>(c == 3 ? 128 : 99)});
        }
    }
    for (int y = 0; y < height; ++y) {
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

// Radiance HDR of width (at most 65535) x height with flat scanlines: one pixel
// and repeat markers (1, 1, 1, n), each shifting n by 8 more bits.
inline Bytes HdrFlatRepeatBomb(int width, int height)
{
    Bytes b;
    fixtures::PutText(b,
                      "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                          std::to_string(width) + "\n");
    // width - 1 = high * 256 + low repeats after the first pixel.
    const int repeats = width - 1;
    Bytes line = {1, 128, 200, 129, 1, 1, 1, static_cast<std::uint8_t>(repeats & 0xFF)};
    if (repeats >= 256) {
        line.insert(line.end(), {1, 1, 1, static_cast<std::uint8_t>(repeats >> 8)});
    }
    for (int y = 0; y < height; ++y) {
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

// A PNG of width x height (8-bit RGB) whose pixels are all zero: a few
// kilobytes of deflate data for hundreds of megabytes of pixels.
inline Bytes PngZeros(int width, int height, bool interlaced = false)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    fixtures::WritePngInto(png, &out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3, 0);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A PNG (4 x 4, RGB) with a chunk of `type` after IHDR that declares `length`
// bytes while the file ends 4 bytes into its data.
inline Bytes PngLyingChunk(const char* type, std::uint32_t length)
{
    Bytes png = fixtures::PngBytes(fixtures::Pattern(4, 4), {.layout = fixtures::PngLayout::kRgb});
    png.resize(8 + 25);  // signature and IHDR
    PutBe32(png, length);
    fixtures::PutText(png, type);
    fixtures::PutText(png, "abcd");
    return png;
}

// Bits of a JPEG entropy-coded segment, with 0xFF bytes stuffed.
class JpegBits {
public:
    explicit JpegBits(Bytes& out) : out_(out) {}
    void Put(std::uint32_t value, int bits)
    {
        for (int k = bits - 1; k >= 0; --k) {
            byte_ = byte_ << 1 | ((value >> k) & 1u);
            if (++count_ == 8) {
                Flush();
            }
        }
    }
    // Pads the last byte with one bits.
    void End()
    {
        while (count_ != 0) {
            Put(1, 1);
        }
    }

private:
    void Flush()
    {
        out_.push_back(static_cast<std::uint8_t>(byte_));
        if (byte_ == 0xFF) {
            out_.push_back(0);
        }
        byte_ = 0;
        count_ = 0;
    }
    Bytes& out_;
    std::uint32_t byte_ = 0;
    int count_ = 0;
};

// Markers shared by the JPEG writers below: one grey component, a quantisation
// table of ones, a DC table whose only code '0' means "no difference", and an
// AC table of the given symbols, all of code length `acBits`.
inline Bytes JpegStart(int width, int height, bool progressive, const std::vector<std::uint8_t>& acSymbols, int acBits)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    b.insert(b.end(), 64, 1);
    b.insert(b.end(), {0xFF, static_cast<std::uint8_t>(progressive ? 0xC2 : 0xC0), 0, 11, 8});
    PutBe16(b, static_cast<std::uint32_t>(height));
    PutBe16(b, static_cast<std::uint32_t>(width));
    b.insert(b.end(), {1, 1, 0x11, 0});
    // DC table 0: one code of length 1 for category 0.
    b.insert(b.end(), {0xFF, 0xC4, 0, 20, 0x00, 1});
    b.insert(b.end(), 15, 0);
    b.push_back(0);
    // AC table 0.
    b.insert(b.end(), {0xFF, 0xC4});
    PutBe16(b, static_cast<std::uint32_t>(19 + acSymbols.size()));
    b.push_back(0x10);
    for (int length = 1; length <= 16; ++length) {
        b.push_back(length == acBits ? static_cast<std::uint8_t>(acSymbols.size()) : 0);
    }
    b.insert(b.end(), acSymbols.begin(), acSymbols.end());
    return b;
}

inline void JpegScanHeader(Bytes& b, int ss, int se, int ah, int al)
{
    b.insert(b.end(),
             {0xFF, 0xDA, 0, 8, 1, 1, 0x00, static_cast<std::uint8_t>(ss), static_cast<std::uint8_t>(se),
              static_cast<std::uint8_t>(ah << 4 | al)});
}

// A progressive grey JPEG of width x height with every coefficient zero, sent
// in the most scans a valid file may have: the DC scan, then for each of the
// 63 AC coefficients a first scan of bit 13 and 13 refinement scans (883 in
// all, or `scans` when fewer).  Each AC scan is a few end-of-band runs.
inline Bytes JpegManyScans(int width, int height, int scans = 883)
{
    std::vector<std::uint8_t> eobSymbols;  // EOBr, r = 0..14, codes 0..14 of 4 bits
    for (int r = 0; r <= 14; ++r) {
        eobSymbols.push_back(static_cast<std::uint8_t>(r << 4));
    }
    Bytes b = JpegStart(width, height, true, eobSymbols, 4);
    const std::int64_t blocks = std::int64_t{(width + 7) / 8} * ((height + 7) / 8);
    JpegScanHeader(b, 0, 0, 0, 0);
    {
        JpegBits bits(b);
        for (std::int64_t k = 0; k < blocks; ++k) {
            bits.Put(0, 1);
        }
        bits.End();
    }
    int written = 1;
    for (int coefficient = 1; coefficient <= 63; ++coefficient) {
        for (int al = 13; al >= 0 && written < scans; --al, ++written) {
            JpegScanHeader(b, coefficient, coefficient, al == 13 ? 0 : al + 1, al);
            JpegBits bits(b);
            for (std::int64_t left = blocks; left > 0;) {
                const std::int64_t run = std::min<std::int64_t>(left, 32767);
                const int r = std::bit_width(static_cast<std::uint64_t>(run)) - 1;
                bits.Put(static_cast<std::uint32_t>(r), 4);
                bits.Put(static_cast<std::uint32_t>(run - (std::int64_t{1} << r)), r);
                left -= run;
            }
            bits.End();
        }
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// A baseline grey JPEG of width x height, every block empty: two bits a block.
inline Bytes JpegEmptyBlocks(int width, int height)
{
    Bytes b = JpegStart(width, height, false, {0x00}, 1);
    JpegScanHeader(b, 0, 63, 0, 0);
    const std::int64_t blocks = std::int64_t{(width + 7) / 8} * ((height + 7) / 8);
    JpegBits bits(b);
    for (std::int64_t k = 0; k < blocks; ++k) {
        bits.Put(0, 2);  // no DC difference, end of block
    }
    bits.End();
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

}  // namespace kanvo::hostile
