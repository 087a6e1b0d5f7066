// Writers of hostile picture files for the loader's tests and the hostile-file
// benchmark: tiny files that claim huge pictures or endless work (decompression
// bombs, runs that never end a row, chunks that lie about their length, JPEG
// files with hundreds of scans).
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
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

// A PNG of width x height (8-bit RGB, or the given depth and colour type) whose
// pixels are all zero: a few kilobytes of deflate data for hundreds of
// megabytes of pixels, every row with the given filter.
inline Bytes PngZeros(int width, int height, bool interlaced = false, int depth = 8, int colorType = PNG_COLOR_TYPE_RGB,
                      int filter = PNG_FILTER_NONE)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    fixtures::WritePngInto(png, &out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<png_byte> row(png_get_rowbytes(png, info), 0);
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

// A JPEG written by libjpeg-turbo from RGB rows that `fill` makes (y, row),
// Huffman or arithmetic coded; with `scanPerComponent` each of Y, Cb and Cr
// goes in a scan of its own (a sequential file of several scans).
inline Bytes JpegFromRows(int width, int height, int quality, bool arithmetic, bool scanPerComponent,
                          const std::function<void(int, std::uint8_t*)>& fill)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_scan_info scans[3] = {};
    if (scanPerComponent) {
        for (int c = 0; c < 3; ++c) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Ss = 0;
            scans[c].Se = 63;
        }
        info.scan_info = scans;
        info.num_scans = 3;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        fill(static_cast<int>(info.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// A progressive grey JPEG of noise at quality 100 whose AC coefficients are
// sent one bit a scan from bit 10 down (one first scan and ten refinement
// scans), Huffman or arithmetic coded: every refinement scan touches nearly
// every coefficient of every block for about a bit each.
inline Bytes JpegRefinedNoise(int width, int height, bool arithmetic = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.arith_code = arithmetic ? TRUE : FALSE;
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    scans.push_back({1, {0, 0, 0, 0}, 1, 63, 0, 10});
    for (int al = 9; al >= 0; --al) {
        scans.push_back({1, {0, 0, 0, 0}, 1, 63, al + 1, al});
    }
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    std::uint32_t state = 2463534242u;
    while (info.next_scanline < info.image_height) {
        for (std::uint8_t& v : row) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            v = static_cast<std::uint8_t>(state);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// A photograph-like row: gradients, a few hard edges, fine texture and noise.
inline void PhotoRow(int width, int height, int y, std::uint8_t* rgb)
{
    std::uint32_t noise = 2463534242u ^ static_cast<std::uint32_t>(y) * 2654435761u;
    const double fy = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
        const double fx = static_cast<double>(x) / width;
        double v[3] = {90 + 80 * fx + 40 * std::sin(fy * 7.0 + fx * 3.0), 110 + 60 * fy + 35 * std::sin(fx * 11.0),
                       140 - 70 * fx * fy + 30 * std::cos(fx * 5.0 + fy * 9.0)};
        const bool edge = (fx > 0.62 && fx < 0.7) || (fy > 0.8 && ((x / 23 + y / 31) & 1));
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double texture = 12 * std::sin(x * 0.37) * std::sin(y * 0.29) + static_cast<double>(noise % 29) - 14.0;
        for (int c = 0; c < 3; ++c) {
            const double value = (edge ? v[c] * 0.4 : v[c]) + texture;
            rgb[x * 3 + c] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
}

// A PNG (8-bit RGB, libpng's adaptive filters, fast deflate) of width x height
// photograph-like rows: a real picture's cost of inflating and unfiltering.
inline Bytes PngPhoto(int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    fixtures::WritePngInto(png, &out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        PhotoRow(width, height, y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The offsets of a JPEG's scans: where each SOS marker starts and where its
// entropy-coded data ends (the next marker), and where EOI starts.
struct JpegScans {
    std::vector<std::size_t> starts;
    std::vector<std::size_t> ends;
    std::size_t end = 0;
};

inline JpegScans FindJpegScans(const Bytes& b)
{
    JpegScans scans;
    std::size_t p = 2;
    while (p + 4 <= b.size() && b[p] == 0xFF) {
        const std::uint8_t marker = b[p + 1];
        if (marker == 0xD9) {
            break;
        }
        const std::size_t length = std::size_t{b[p + 2]} << 8 | b[p + 3];
        std::size_t q = p + 2 + length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker other than a stuffed
            // zero or a restart marker.
            while (q + 1 < b.size() && !(b[q] == 0xFF && b[q + 1] != 0 && (b[q + 1] < 0xD0 || b[q + 1] > 0xD7))) {
                ++q;
            }
            scans.starts.push_back(p);
            scans.ends.push_back(q);
        }
        p = q;
    }
    scans.end = p;
    return scans;
}

// A valid sequential YCbCr JPEG of width x height (arithmetic coded unless
// told otherwise), one component a scan, whose luminance scan is sent `repeats`
// more times (a few bytes each, since every block is empty): libjpeg decodes
// every repeat into the coefficients it keeps for the whole picture.
inline Bytes JpegRepeatedScan(int width, int height, int repeats, bool arithmetic = true)
{
    const Bytes plain = JpegFromRows(width, height, 75, arithmetic, true, [width](int, std::uint8_t* rgb) {
        std::fill(rgb, rgb + static_cast<std::size_t>(width) * 3, std::uint8_t{128});
    });
    const JpegScans scans = FindJpegScans(plain);
    Bytes b(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(scans.end));
    const Bytes luminance(plain.begin() + static_cast<std::ptrdiff_t>(scans.starts[0]),
                          plain.begin() + static_cast<std::ptrdiff_t>(scans.ends[0]));
    for (int k = 0; k < repeats; ++k) {
        b.insert(b.end(), luminance.begin(), luminance.end());
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

}  // namespace kanvo::hostile
