// Writers of small picture files for the loader's tests and benchmarks: every
// supported kind, written from an RGBA picture held in memory.
#pragma once

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kanvo::fixtures {

// An RGBA picture, rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    // Holds four bytes a pixel, red first. The fields are public, so code that changes width or
    // height must also resize this to width * height * 4, because At trusts the three to agree.
    std::vector<std::uint8_t> rgba;

    Picture() = default;
    // The cast comes first so that the product is computed in size_t rather than int. Every pixel
    // starts as 0, 0, 0, 0, which is black with zero alpha, until Set fills it.
    Picture(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
    // There is no range check: x must be below width and y below height. In a picture 4 wide,
    // At(1, 2) points at byte (2 * 4 + 1) * 4 = 36.
    std::uint8_t* At(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    void Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
    {
        std::uint8_t* p = At(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    // The same picture as the loader's level bytes: blue, green, red, alpha.
    std::vector<std::uint8_t> Bgra() const
    {
        std::vector<std::uint8_t> out(rgba.size());
        // Swaps red and blue and leaves green and alpha in place, so a pixel 10, 20, 30, 40 comes
        // out as 30, 20, 10, 40.
        for (std::size_t k = 0; k < rgba.size(); k += 4) {
            out[k] = rgba[k + 2];
            out[k + 1] = rgba[k + 1];
            out[k + 2] = rgba[k];
            out[k + 3] = rgba[k + 3];
        }
        return out;
    }
};

struct PatternOptions {
    bool alpha = false;  // vary alpha too (else 255)
    bool grey = false;   // red = green = blue
    int colours = 0;     // at most this many distinct colours (0: no limit)
};

// A deterministic busy picture: every pixel differs from its neighbours.
inline Picture Pattern(int width, int height, PatternOptions options = {})
{
    Picture picture(width, height);
    // The seed is fixed, so the same size and options give the same picture in every run, and a
    // test can build it again to compare with what was loaded.
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // Drops the low 8 bits, which repeat with short periods in a generator of this kind,
            // and leaves a 24-bit value for the channels.
            std::uint32_t v = state >> 8;
            if (options.colours > 0) {
                // Reduces the value to an index below the limit, then spreads the indices over the
                // 24 bits. Index 0 gives black; index 1 gives 0x9E3779, which is red 0x79, green
                // 0x37 and blue 0x9E.
                v = (v % static_cast<std::uint32_t>(options.colours)) * 2654435761u >> 8;
            }
            const auto r = static_cast<std::uint8_t>(v);
            const auto g = options.grey ? r : static_cast<std::uint8_t>(v >> 8);
            const auto b = options.grey ? r : static_cast<std::uint8_t>(v >> 16);
            // Alpha is computed from the same v as the colour, so the limit on distinct colours
            // also holds when alpha varies.
            const auto a = options.alpha ? static_cast<std::uint8_t>(v >> 4 ^ v >> 20) : std::uint8_t{255};
            picture.Set(x, y, r, g, b, a);
        }
    }
    return picture;
}

// Every pixel gets alpha 255, through the default argument of Set.
inline Picture Uniform(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.Set(x, y, r, g, b);
        }
    }
    return picture;
}

using test::TempDir;

using Bytes = std::vector<std::uint8_t>;

// Replaces whatever the file held and hands the path back, so a call can stand directly where a
// file name is expected.
inline std::string Write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One test is enough for both steps: if the file could not be opened the stream is already in
    // a failed state, and the write leaves it so.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

// Takes a 32-bit value but keeps only its low 16 bits, so callers may pass a wider value and have
// the rest cut off.
inline void PutLe16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes the low half first, so 0x12345678 becomes the bytes 78 56 34 12.
inline void PutLe32(Bytes& b, std::uint32_t v)
{
    PutLe16(b, v & 0xFFFFu);
    PutLe16(b, v >> 16);
}
// Overwrites four bytes already in the buffer, for patching a field of a finished file. It does
// not grow the buffer: at + 4 must not exceed its size.
inline void PokeLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) {
        b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }
}
// Appends the characters without a terminating zero. The string's own length decides the count, so
// zeros inside it are kept, which ExifOrientationBlock needs.
inline void PutText(Bytes& b, const std::string& text)
{
    for (const char c : text) {
        b.push_back(static_cast<std::uint8_t>(c));
    }
}

// ---- BMP ------------------------------------------------------------------

struct BmpOptions {
    int bits = 24;         // 8 (palette), 16 (5-6-5 bit fields), 24 or 32 (BGRX)
    bool topDown = false;  // negative height
};

// Works in two passes for 8 bits: the first collects the palette, because its size decides where
// the pixels start, and the second writes the rows. Alpha is dropped at every depth.
inline Bytes BmpBytes(const Picture& p, BmpOptions options = {})
{
    std::vector<std::uint32_t> palette;
    std::map<std::uint32_t, std::uint8_t> index;
    // Gives each new colour the next free index, in order of first appearance. The key is
    // 0x00RRGGBB, which PutLe32 later writes as blue, green, red, 0, the order of a BMP palette
    // entry.
    if (options.bits == 8) {
        for (std::size_t k = 0; k < p.rgba.size(); k += 4) {
            const std::uint32_t c = p.rgba[k + 2] | p.rgba[k + 1] << 8 | p.rgba[k] << 16;
            if (index.emplace(c, static_cast<std::uint8_t>(palette.size())).second) {
                palette.push_back(c);
                // Index 256 would wrap to 0 in the 8-bit map value, so the 257th colour ends the
                // work here, before any index is used.
                if (palette.size() > 256) {
                    throw std::runtime_error("more than 256 colours for an 8-bit BMP");
                }
            }
        }
    }
    const bool fields = options.bits == 16;
    // Rounds the row up to a multiple of 4 bytes, as BMP requires. With 5 pixels of 24 bits: (120
    // + 31) / 32 * 4 = 16, that is 15 bytes of pixels and 1 of padding.
    const std::uint32_t stride = (static_cast<std::uint32_t>(p.width) * options.bits + 31) / 32 * 4;
    // The offset of the first pixel: file header, info header, the three bit-field masks if
    // present, and the palette. Anything added between the headers and the pixels must be counted
    // here too.
    const std::uint32_t headers = 14 + 40 + (fields ? 12 : 0) + static_cast<std::uint32_t>(palette.size()) * 4;
    Bytes b;
    PutText(b, "BM");
    PutLe32(b, headers + stride * static_cast<std::uint32_t>(p.height));
    PutLe32(b, 0);
    PutLe32(b, headers);
    PutLe32(b, 40);
    PutLe32(b, static_cast<std::uint32_t>(p.width));
    // A negative height marks rows stored top first. The cast keeps its two's complement form, so
    // a height of 2 is written as 0xFFFFFFFE.
    PutLe32(b, static_cast<std::uint32_t>(options.topDown ? -p.height : p.height));
    PutLe16(b, 1);
    PutLe16(b, static_cast<std::uint32_t>(options.bits));
    // Compression 3 says that colour masks follow the header; 0 means plain pixels.
    PutLe32(b, fields ? 3 : 0);
    PutLe32(b, stride * static_cast<std::uint32_t>(p.height));
    PutLe32(b, 2835);
    PutLe32(b, 2835);
    // The palette may be shorter than 256 entries, so the count is stated. It is 0 for the depths
    // without a palette.
    PutLe32(b, static_cast<std::uint32_t>(palette.size()));
    PutLe32(b, 0);
    if (fields) {
        // These masks must agree with the shifts used for 16-bit pixels below: red in the top 5
        // bits, green in 6, blue in the low 5.
        PutLe32(b, 0xF800);
        PutLe32(b, 0x07E0);
        PutLe32(b, 0x001F);
    }
    for (const std::uint32_t c : palette) {
        PutLe32(b, c);
    }
    for (int r = 0; r < p.height; ++r) {
        // Unless topDown is set, the file's first row is the picture's last one.
        const int y = options.topDown ? r : p.height - 1 - r;
        const std::size_t start = b.size();
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* q = p.At(x, y);
            switch (options.bits) {
                case 8:
                    // The key must be built exactly as in the first pass. A key not found there
                    // would be added silently with index 0.
                    b.push_back(index[q[2] | q[1] << 8 | q[0] << 16]);
                    break;
                case 16:
                    // Keeps the high bits of each channel, so the low ones are lost. Pixel 255,
                    // 128, 8 becomes 31 << 11 | 32 << 5 | 1 = 0xFC01.
                    PutLe16(b, (q[0] >> 3) << 11 | (q[1] >> 2) << 5 | q[2] >> 3);
                    break;
                case 24:
                    b.insert(b.end(), {q[2], q[1], q[0]});
                    break;
                default:
                    b.insert(b.end(), {q[2], q[1], q[0], 0});
                    break;
            }
        }
        // Fills the row with zeros up to the stride, so that the next one starts on a 4-byte
        // boundary.
        b.resize(start + stride, 0);
    }
    return b;
}

// A run-length encoded BMP (bits 8: RLE8, 4: RLE4) with the given palette
// (0x00RRGGBB each) and pixel data.
inline Bytes BmpRleBytes(int width, int height, int bits, const std::vector<std::uint32_t>& palette, const Bytes& data)
{
    // The offset of the pixel data. With two palette entries it is 14 + 40 + 8 = 62.
    const std::uint32_t headers = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
    Bytes b;
    PutText(b, "BM");
    PutLe32(b, headers + static_cast<std::uint32_t>(data.size()));
    PutLe32(b, 0);
    PutLe32(b, headers);
    PutLe32(b, 40);
    PutLe32(b, static_cast<std::uint32_t>(width));
    PutLe32(b, static_cast<std::uint32_t>(height));
    PutLe16(b, 1);
    PutLe16(b, static_cast<std::uint32_t>(bits));
    // Compression 1 is RLE8 and 2 is RLE4; any depth other than 8 is labelled RLE4.
    PutLe32(b, bits == 8 ? 1 : 2);
    PutLe32(b, static_cast<std::uint32_t>(data.size()));
    PutLe32(b, 2835);
    PutLe32(b, 2835);
    PutLe32(b, static_cast<std::uint32_t>(palette.size()));
    PutLe32(b, 0);
    for (const std::uint32_t c : palette) {
        PutLe32(b, c);
    }
    // The data goes in as given, without a look at its codes or its fit with width and height, so
    // a caller can also build streams that are broken or incomplete.
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// ---- TGA ------------------------------------------------------------------

struct TgaOptions {
    bool rle = false;
    bool alpha = false;    // 32-bit with 8 alpha bits, else 24-bit
    bool topDown = false;  // origin at the top left
};

inline Bytes TgaBytes(const Picture& p, TgaOptions options = {})
{
    const std::size_t bytes = options.alpha ? 4 : 3;
    // The first 12 header bytes: no identifier, no colour map, the type (10 run-length coded, 2
    // plain true colour), five unused colour map bytes and a zero origin.
    Bytes b = {0, 0, static_cast<std::uint8_t>(options.rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLe16(b, static_cast<std::uint32_t>(p.width));
    PutLe16(b, static_cast<std::uint32_t>(p.height));
    b.push_back(static_cast<std::uint8_t>(bytes * 8));
    // The low four bits of the descriptor give the number of alpha bits; 0x20 says that the first
    // row is the top one. It must match the row order chosen in the loop below.
    b.push_back(static_cast<std::uint8_t>((options.alpha ? 8 : 0) | (options.topDown ? 0x20 : 0)));
    std::vector<std::uint8_t> stream;  // all pixels in file order
    for (int r = 0; r < p.height; ++r) {
        const int y = options.topDown ? r : p.height - 1 - r;
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* q = p.At(x, y);
            stream.insert(stream.end(), {q[2], q[1], q[0]});
            if (options.alpha) {
                stream.push_back(q[3]);
            }
        }
    }
    if (!options.rle) {
        b.insert(b.end(), stream.begin(), stream.end());
        return b;
    }
    // Runs of equal pixels become repeat packets, the rest raw packets; packets
    // deliberately run across row ends.
    const std::size_t count = stream.size() / bytes;
    std::size_t k = 0;
    while (k < count) {
        std::size_t run = 1;
        // A packet holds at most 128 pixels, since its header stores the count less one in 7 bits.
        // A run of 300 equal pixels becomes packets of 128, 128 and 44, with headers 0xFF, 0xFF
        // and 0xAB.
        while (k + run < count && run < 128 &&
               std::memcmp(&stream[(k + run) * bytes], &stream[k * bytes], bytes) == 0) {
            ++run;
        }
        if (run >= 2) {
            b.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            b.insert(b.end(), stream.begin() + static_cast<std::ptrdiff_t>(k * bytes),
                     stream.begin() + static_cast<std::ptrdiff_t>((k + 1) * bytes));
            k += run;
            continue;
        }
        std::size_t raw = 1;
        // Stops just before a pixel that equals its successor, so that the next turn of the loop
        // can start a repeat packet there. Pixels A B C C give a raw packet of two (header 1),
        // then a repeat packet of two (header 0x81).
        while (k + raw < count && raw < 128 &&
               !(k + raw + 1 < count &&
                 std::memcmp(&stream[(k + raw) * bytes], &stream[(k + raw + 1) * bytes], bytes) == 0)) {
            ++raw;
        }
        b.push_back(static_cast<std::uint8_t>(raw - 1));
        b.insert(b.end(), stream.begin() + static_cast<std::ptrdiff_t>(k * bytes),
                 stream.begin() + static_cast<std::ptrdiff_t>((k + raw) * bytes));
        k += raw;
    }
    return b;
}

// ---- PPM / PFM / HDR -------------------------------------------------------

inline Bytes PpmBytes(const Picture& p, bool text = false)
{
    Bytes b;
    // The comment line makes a reader skip comments inside the header. The single line break after
    // 255 ends the header, and the samples start right behind it.
    PutText(b,
            std::string(text ? "P3" : "P6") + "\n# kanvo test\n" + std::to_string(p.width) + " " +
                std::to_string(p.height) + "\n255\n");
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* q = p.At(x, y);
            if (text) {
                PutText(b, std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + "\n");
            } else {
                b.insert(b.end(), {q[0], q[1], q[2]});
            }
        }
    }
    return b;
}

// `rgb`: width * height * 3 floats, rows top first (written bottom first).
inline Bytes PfmBytes(int width, int height, const std::vector<float>& rgb)
{
    Bytes b;
    // The sign of the scale gives the byte order: negative means little endian, which is what
    // PutLe32 writes below.
    PutText(b, "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n");
    for (int y = height - 1; y >= 0; --y) {
        for (int k = 0; k < width * 3; ++k) {
            std::uint32_t bits;
            // Copies the float's bit pattern; a conversion would turn 1.0 into the integer 1
            // instead of 0x3F800000.
            std::memcpy(&bits, &rgb[static_cast<std::size_t>(y) * width * 3 + static_cast<std::size_t>(k)], 4);
            PutLe32(b, bits);
        }
    }
    return b;
}

// `rgbe`: width * height * 4 bytes, rows top first; adaptive run-length
// scanlines (width 8 to 32767) or flat ones.
inline Bytes HdrBytes(int width, int height, const std::vector<std::uint8_t>& rgbe, bool rle = true)
{
    Bytes b;
    PutText(b,
            "#?RADIANCE\n# kanvo test\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                std::to_string(width) + "\n");
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &rgbe[static_cast<std::size_t>(y) * width * 4];
        if (!rle) {
            // Flat pixels are written unchanged, so none should start with 1, 1, 1 or the row with
            // 2, 2: readers take those for a repeat marker and for a run-length scanline.
            b.insert(b.end(), row, row + width * 4);
            continue;
        }
        // The marker of a run-length scanline, followed by the width, high byte first: a width of
        // 300 is written as 1, 44.
        b.insert(b.end(), {2, 2, static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 255)});
        // Each component is coded separately over the whole row: all reds, then greens, blues and
        // exponents. Runs therefore compare bytes 4 apart and never cross a row end.
        for (int c = 0; c < 4; ++c) {
            int x = 0;
            while (x < width) {
                int run = 1;
                while (x + run < width && run < 127 && row[(x + run) * 4 + c] == row[x * 4 + c]) {
                    ++run;
                }
                // A run costs two bytes, so a pair of equal bytes is left to the literal branch.
                // The count is written as 128 + run, hence the limit of 127 to stay within a byte.
                if (run >= 3) {
                    b.push_back(static_cast<std::uint8_t>(128 + run));
                    b.push_back(row[x * 4 + c]);
                    x += run;
                    continue;
                }
                int literal = 1;
                // Ends the literal where three equal bytes begin. Bytes 5 5 7 7 7 are coded as 2,
                // 5, 5 and then 131, 7. Counts up to 128 mean literals, so a literal may be one
                // longer than a run.
                while (x + literal < width && literal < 128 &&
                       !(x + literal + 2 < width && row[(x + literal) * 4 + c] == row[(x + literal + 1) * 4 + c] &&
                         row[(x + literal) * 4 + c] == row[(x + literal + 2) * 4 + c])) {
                    ++literal;
                }
                b.push_back(static_cast<std::uint8_t>(literal));
                for (int k = 0; k < literal; ++k) {
                    b.push_back(row[(x + k) * 4 + c]);
                }
                x += literal;
            }
        }
    }
    return b;
}

// ---- DDS ------------------------------------------------------------------

struct DdsFormat {
    std::uint32_t flags;  // 0x41 RGB + alpha, 0x40 RGB, 0x4 FourCC
    std::uint32_t fourCC;
    std::uint32_t bitCount;
    std::uint32_t masks[4];  // red, green, blue, alpha
};

// Packs four characters with the first in the lowest byte, so that PutLe32 writes them in reading
// order: "DXT1" gives 0x31545844. The text must have at least four characters.
inline constexpr std::uint32_t DdsFourCC(const char* t)
{
    return static_cast<std::uint32_t>(t[0]) | static_cast<std::uint32_t>(t[1]) << 8 |
        static_cast<std::uint32_t>(t[2]) << 16 | static_cast<std::uint32_t>(t[3]) << 24;
}

inline Bytes DdsBytes(int width, int height, const DdsFormat& format, const Bytes& data)
{
    Bytes b;
    PutText(b, "DDS ");
    // The header's size without the 4 bytes of "DDS ", so the pixel data starts at byte 128. The
    // fields below must keep adding up to 124.
    PutLe32(b, 124);
    PutLe32(b, 0x1007);  // caps, height, width, pixel format
    PutLe32(b, static_cast<std::uint32_t>(height));
    PutLe32(b, static_cast<std::uint32_t>(width));
    // Pitch and depth stay 0; the flags above do not announce them. The 1 after them is the mipmap
    // count.
    PutLe32(b, 0);
    PutLe32(b, 0);
    PutLe32(b, 1);
    for (int k = 0; k < 11; ++k) {
        PutLe32(b, 0);
    }
    // The pixel format block gives its own size first: eight fields of 4 bytes, from this one to
    // the alpha mask.
    PutLe32(b, 32);
    PutLe32(b, format.flags);
    PutLe32(b, format.fourCC);
    PutLe32(b, format.bitCount);
    for (const std::uint32_t mask : format.masks) {
        PutLe32(b, mask);
    }
    PutLe32(b, 0x1000);
    for (int k = 0; k < 4; ++k) {
        PutLe32(b, 0);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The masks apply to a little-endian 32-bit value, so the bytes in the file run blue, green, red,
// alpha, as DdsA8R8G8B8Bytes writes them.
inline constexpr DdsFormat kDdsA8R8G8B8{0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}};
inline constexpr DdsFormat kDdsR5G6B5{0x40, 0, 16, {0xF800, 0x07E0, 0x001F, 0}};

inline Bytes DdsA8R8G8B8Bytes(const Picture& p)
{
    Bytes data;
    for (std::size_t k = 0; k < p.rgba.size(); k += 4) {
        data.insert(data.end(), {p.rgba[k + 2], p.rgba[k + 1], p.rgba[k], p.rgba[k + 3]});
    }
    return DdsBytes(p.width, p.height, kDdsA8R8G8B8, data);
}

// ---- PNG ------------------------------------------------------------------

enum class PngLayout { kRgba, kRgb, kGrey, kGreyAlpha, kPalette, kRgba16 };

struct PngOptions {
    PngLayout layout = PngLayout::kRgba;
    bool interlaced = false;
};

// Sends what libpng writes through `png` to the end of `out`.
inline void WritePngInto(png_structp png, Bytes* out)
{
    // libpng keeps the pointer `out` and uses it at every write, so the vector must outlive the
    // writing. The flush callback has nothing to do, as the bytes go straight to memory.
    png_set_write_fn(
        png, out,
        [](png_structp s, png_bytep data, std::size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(s));
            o->insert(o->end(), data, data + n);
        },
        [](png_structp) {});
}

inline Bytes PngBytes(const Picture& p, PngOptions options = {})
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    WritePngInto(png, &out);
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    std::size_t channels = 4;
    switch (options.layout) {
        case PngLayout::kRgba:
            break;
        case PngLayout::kRgb:
            colorType = PNG_COLOR_TYPE_RGB;
            channels = 3;
            break;
        case PngLayout::kGrey:
            colorType = PNG_COLOR_TYPE_GRAY;
            channels = 1;
            break;
        case PngLayout::kGreyAlpha:
            colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
            channels = 2;
            break;
        case PngLayout::kPalette:
            colorType = PNG_COLOR_TYPE_PALETTE;
            channels = 1;
            break;
        case PngLayout::kRgba16:
            // Colour type and channel count stay those of RGBA; only the sample size doubles.
            depth = 16;
            break;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), depth, colorType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::map<std::uint32_t, std::uint8_t> index;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (options.layout == PngLayout::kPalette) {
        for (std::size_t k = 0; k < p.rgba.size(); k += 4) {
            std::uint32_t c;
            // The key is all four bytes, alpha included, so one colour with two alphas takes two
            // palette entries. Its byte order does not matter, because the second pass builds the
            // key the same way.
            std::memcpy(&c, &p.rgba[k], 4);
            if (index.emplace(c, static_cast<std::uint8_t>(palette.size())).second) {
                // palette and alphas grow together, so that entry i of tRNS belongs to entry i of
                // PLTE.
                palette.push_back({p.rgba[k], p.rgba[k + 1], p.rgba[k + 2]});
                alphas.push_back(p.rgba[k + 3]);
                if (palette.size() > 256) {
                    throw std::runtime_error("more than 256 colours for a palette PNG");
                }
            }
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    // Writes the header chunks, so the palette and its alphas must have been set by now.
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(p.width) * channels * (depth / 8);
    // Holds the whole picture, because png_write_image goes over the rows once for each pass when
    // the file is interlaced.
    std::vector<png_byte> image(rowBytes * static_cast<std::size_t>(p.height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
        png_byte* row = &image[rowBytes * static_cast<std::size_t>(y)];
        rows[static_cast<std::size_t>(y)] = row;
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* q = p.At(x, y);
            switch (options.layout) {
                case PngLayout::kRgba:
                    std::memcpy(row + x * 4, q, 4);
                    break;
                case PngLayout::kRgb:
                    std::memcpy(row + x * 3, q, 3);
                    break;
                case PngLayout::kGrey:
                    // Only red is kept here and in kGreyAlpha, so a test that compares colours
                    // needs a picture with equal channels, such as Pattern with grey set.
                    row[x] = q[0];
                    break;
                case PngLayout::kGreyAlpha:
                    row[x * 2] = q[0];
                    row[x * 2 + 1] = q[3];
                    break;
                case PngLayout::kPalette: {
                    std::uint32_t c;
                    std::memcpy(&c, q, 4);
                    row[x] = index[c];
                    break;
                }
                case PngLayout::kRgba16:
                    // High byte the sample, low byte noise the loader must drop.
                    for (int c = 0; c < 4; ++c) {
                        row[x * 8 + c * 2] = q[c];
                        // The value changes with position and channel, for example 1 * 7 + 2 * 13
                        // + 3 = 36 for x = 1, y = 2, c = 3.
                        row[x * 8 + c * 2 + 1] = static_cast<png_byte>(x * 7 + y * 13 + c);
                    }
                    break;
            }
        }
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- JPEG -----------------------------------------------------------------

// The APP1 payload of an EXIF block holding only the orientation tag.
inline Bytes ExifOrientationBlock(int orientation, bool bigEndian = false)
{
    Bytes b;
    // The length is given because a string built from the literal alone would stop at its first
    // zero and lose both.
    PutText(b, std::string("Exif\0\0", 6));
    auto u16 = [&](std::uint32_t v) {
        if (bigEndian) {
            b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        } else {
            PutLe16(b, v);
        }
    };
    auto u32 = [&](std::uint32_t v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            PutLe32(b, v);
        }
    };
    // The mark tells the reader the byte order of all that follows, so it must agree with what u16
    // and u32 do.
    PutText(b, bigEndian ? "MM" : "II");
    u16(42);
    u32(8);  // IFD0 right after the TIFF header
    u16(1);  // one entry
    // The single 12-byte entry: tag 0x0112 (orientation), type, count and value.
    u16(0x0112);
    u16(3);  // SHORT
    u32(1);
    // A SHORT fills the first two bytes of the 4-byte value field and the rest is padding. Writing
    // it with u32 would put it in the wrong half in a big-endian block. The value is not checked,
    // so a test can pass one outside 1 to 8.
    u16(static_cast<std::uint32_t>(orientation));
    u16(0);
    u32(0);  // no next IFD
    return b;
}

enum class JpegColour { kRgb, kGrey, kAdobeCmyk };

struct JpegOptions {
    int quality = 95;
    int exifOrientation = 0;  // 0: no EXIF block
    bool progressive = false;
    // kGrey keeps the red channel; kAdobeCmyk stores inverted CMYK as Adobe
    // programs do (cyan ink 0 stored as 255), which reads back as the RGB.
    JpegColour colour = JpegColour::kRgb;
};

inline Bytes JpegBytes(const Picture& p, JpegOptions options = {})
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard handler prints a message and exits the process on a fatal error, so no failure
    // of libjpeg comes back to the caller.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and replaces it as the output grows; buffer and size are final
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(p.width);
    info.image_height = static_cast<JDIMENSION>(p.height);
    const int components = options.colour == JpegColour::kGrey ? 1 : options.colour == JpegColour::kRgb ? 3 : 4;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Derives the defaults from in_color_space, so that must be set before, and quality and
    // progression after, or they would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    if (options.exifOrientation != 0) {
        const Bytes exif = ExifOrientationBlock(options.exifOrientation);
        // Extra markers are accepted only between jpeg_start_compress and the first row.
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(components));
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* out = &row[static_cast<std::size_t>(x) * static_cast<std::size_t>(components)];
            // Grey copies red alone. For CMYK the RGB bytes are already the inverted inks: red 200
            // means cyan ink 55, stored as 255 - 55 = 200.
            std::memcpy(out, p.At(x, y), static_cast<std::size_t>(std::min(components, 3)));
            if (components == 4) {
                out[3] = 255;  // inverted black ink: none
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copies the file out before the buffer is released. jpeg_destroy_compress does not free that
    // buffer, so it is freed by hand.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// The CRC of a PNG chunk (type and data), for fixtures that patch a chunk.
inline std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t k = 0; k < size; ++k) {
        crc ^= data[k];
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the lowest bit is set and 0 otherwise, so the
            // polynomial is applied only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

}  // namespace kanvo::fixtures
