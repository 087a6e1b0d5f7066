// DDS: the top level of the first surface.  Uncompressed pixel formats given by
// bit masks (RGB, luminance, alpha), the table formats given by their number as a
// FourCC (e.g. 36 for 16-bit RGBA, 116 for 32-bit float RGBA), the block formats
// DXT1 to DXT5 (BC1 to BC3), and a few formats of the extended "DX10" header.
#include <cstring>
#include <string>
#include <vector>

#include "picture/decode_kinds.h"
#include "picture/picture_loader.h"
#include "picture/picture_texel.h"

namespace kanvo {

namespace {

constexpr std::uint32_t kPfAlphaPixels = 0x1;
constexpr std::uint32_t kPfAlpha = 0x2;
constexpr std::uint32_t kPfFourCC = 0x4;
constexpr std::uint32_t kPfRgb = 0x40;
constexpr std::uint32_t kPfLuminance = 0x20000;

// The first character lands in the low byte, matching LoadLe32 on the file: "DXT1" becomes
// 0x31545844. The parameter type fits a literal of four characters and its null, and the unsigned
// cast keeps a character above 127 from spreading its sign into the higher bytes.
constexpr std::uint32_t FourCC(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// How the pixel data is read: by bit masks, by a numbered texel format or as 4 x 4 blocks.
// DecodeDds settles on one before it touches the pixels.
enum class Layout { kMasks, kTable, kBc1, kBc2, kBc3 };

// Channels are 32 bits wide so that weighted sums such as 2 * 255 + 255 + 1 = 766 fit.
struct Colour {
    std::uint32_t b, g, r;
};

// `v` must not exceed 16 bits, since red is taken as v >> 11 without a mask. 0xF800 splits into
// blue 0, green 0 and red 31 before widening.
Colour Expand565(std::uint32_t v)
{
    return {WidenChannel(v & 31u, 5), WidenChannel((v >> 5) & 63u, 6), WidenChannel(v >> 11, 5)};
}

// The colour part of a BC1-BC3 block: 16 BGRA pixels, row by row.  In BC1 a
// block whose first colour is not above the second has three colours and
// transparent black.
void DecodeColourBlock(const std::uint8_t* block, bool bc1, std::uint8_t* out)
{
    // Kept in packed form, because the choice between four and three colours below compares the
    // packed values, not the widened channels.
    const std::uint32_t v0 = LoadLe16(block);
    const std::uint32_t v1 = LoadLe16(block + 2);
    const Colour c0 = Expand565(v0);
    const Colour c1 = Expand565(v1);
    std::uint8_t palette[4][4];
    const auto set = [&](int k, std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
        palette[k][0] = static_cast<std::uint8_t>(b);
        palette[k][1] = static_cast<std::uint8_t>(g);
        palette[k][2] = static_cast<std::uint8_t>(r);
        palette[k][3] = static_cast<std::uint8_t>(a);
    };
    set(0, c0.b, c0.g, c0.r, 255);
    set(1, c1.b, c1.g, c1.r, 255);
    // BC2 and BC3 use four colours whatever the order. The added 1 rounds thirds to nearest:
    // between 0 and 255 the two steps are 256 / 3 = 85 and 511 / 3 = 170. The midpoint in the
    // other branch is 256 / 2 = 128.
    if (!bc1 || v0 > v1) {
        set(2, (2 * c0.b + c1.b + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.r + c1.r + 1) / 3, 255);
        set(3, (c0.b + 2 * c1.b + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.r + 2 * c1.r + 1) / 3, 255);
    } else {
        set(2, (c0.b + c1.b + 1) / 2, (c0.g + c1.g + 1) / 2, (c0.r + c1.r + 1) / 2, 255);
        set(3, 0, 0, 0, 0);
    }
    const std::uint32_t indices = LoadLe32(block + 4);
    // Pixel k takes bits 2k and 2k + 1, so pixel 0 uses the lowest two. All 4 bytes are written,
    // alpha included, which is why the alpha decoders must run after this function.
    for (int k = 0; k < 16; ++k) {
        std::memcpy(out + k * 4, palette[(indices >> (2 * k)) & 3u], 4);
    }
}

// BC2: explicit 4-bit alpha, widened.
void DecodeExplicitAlpha(const std::uint8_t* block, std::uint8_t* out)
{
    for (int k = 0; k < 16; ++k) {
        // The even pixel of each pair is in the low half of the byte. Multiplying by 17 maps 0 to
        // 15 onto 0 to 255: 8 becomes 136, 15 becomes 255.
        const unsigned nibble = (block[k / 2] >> (4 * (k % 2))) & 15u;
        out[k * 4 + 3] = static_cast<std::uint8_t>(nibble * 17);
    }
}

// BC3: two end points and 3-bit indices into 8 interpolated values (or 6 and
// 0 and 255 when the first end point is not above the second).
void DecodeInterpolatedAlpha(const std::uint8_t* block, std::uint8_t* out)
{
    const unsigned a0 = block[0];
    const unsigned a1 = block[1];
    unsigned values[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    if (a0 > a1) {
        // Rounds to nearest: for a0 = 255 and a1 = 0, k = 1 gives (6 * 255 + 3) / 7 = 219.
        for (unsigned k = 1; k < 7; ++k) {
            values[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
        }
    } else {
        // Fills values 2 to 5; for a0 = 0 and a1 = 255, k = 1 gives (255 + 2) / 5 = 51.
        for (unsigned k = 1; k < 5; ++k) {
            values[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        }
        values[6] = 0;
        values[7] = 255;
    }
    // The 16 indices of 3 bits fill 48 bits and cross byte borders (pixel 2 uses bits 6 to 8), so
    // the 6 bytes are first joined, lowest first.
    std::uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) {
        bits |= std::uint64_t{block[2 + k]} << (8 * k);
    }
    for (int k = 0; k < 16; ++k) {
        out[k * 4 + 3] = static_cast<std::uint8_t>(values[(bits >> (3 * k)) & 7u]);
    }
}

}  // namespace

// Settles the layout first: the FourCC flag leads to a block or table format, the other flags to
// bit masks. One size check then covers the whole surface before any row is decoded. Blocks go
// through a band of four rows, the other layouts row by row, and both end in AddRow, top row
// first.
void DecodeDds(PictureFile& file, PictureTarget& target)
{
    // Four signature bytes and the 124-byte header; the offsets below count from the start of the
    // file.
    std::uint8_t h[128];
    file.Read(h, sizeof h, "DDS header");
    const std::uint32_t headerSize = LoadLe32(h + 4);
    const std::int64_t height = LoadLe32(h + 12);
    const std::int64_t width = LoadLe32(h + 16);
    const std::uint32_t pfSize = LoadLe32(h + 76);
    const std::uint32_t pfFlags = LoadLe32(h + 80);
    const std::uint32_t fourCC = LoadLe32(h + 84);
    const std::uint32_t bitCount = LoadLe32(h + 88);
    std::uint32_t masks[4] = {LoadLe32(h + 92), LoadLe32(h + 96), LoadLe32(h + 100), LoadLe32(h + 104)};
    if (headerSize != 124 || pfSize != 32) {
        ThrowCorrupt("DDS header of unexpected size");
    }
    target.SetFullSize(width, height);

    Layout layout = Layout::kMasks;
    // 0 means that no table format has been chosen; a case below sets either this or a block
    // layout.
    int tableFormat = 0;
    if (pfFlags & kPfFourCC) {
        // Stays 0 for a plain FourCC. An extended header that itself holds 0 falls into the same
        // branch, matches no name there and is reported as unsupported.
        std::uint32_t dxgi = 0;
        if (fourCC == FourCC("DX10")) {
            std::uint8_t extra[20];
            file.Read(extra, sizeof extra, "DDS extended header");
            dxgi = LoadLe32(extra);
        }
        switch (dxgi) {
            case 0:
                break;  // a plain FourCC
            case 2:
                tableFormat = static_cast<int>(TexelFormat::A32B32G32R32F);
                break;
            case 11:
                tableFormat = static_cast<int>(TexelFormat::A16B16G16R16);
                break;
            case 24:
                tableFormat = static_cast<int>(TexelFormat::A2B10G10R10);
                break;
            case 28:
            case 29:
                tableFormat = static_cast<int>(TexelFormat::A8B8G8R8);
                break;
            case 85:
                tableFormat = static_cast<int>(TexelFormat::R5G6B5);
                break;
            case 86:
                tableFormat = static_cast<int>(TexelFormat::A1R5G5B5);
                break;
            case 87:
            case 91:
                tableFormat = static_cast<int>(TexelFormat::A8R8G8B8);
                break;
            case 88:
            case 93:
                tableFormat = static_cast<int>(TexelFormat::X8R8G8B8);
                break;
            case 115:
                tableFormat = static_cast<int>(TexelFormat::A4R4G4B4);
                break;
            case 71:
            case 72:
                layout = Layout::kBc1;
                break;
            case 74:
            case 75:
                layout = Layout::kBc2;
                break;
            case 77:
            case 78:
                layout = Layout::kBc3;
                break;
            default:
                ThrowUnsupported("DDS DXGI format " + std::to_string(dxgi));
        }
        if (dxgi == 0) {
            // DXT2 and DXT4 stand for premultiplied alpha; they are decoded like DXT3 and DXT5, so
            // their colours stay premultiplied.
            if (fourCC == FourCC("DXT1")) {
                layout = Layout::kBc1;
            } else if (fourCC == FourCC("DXT2") || fourCC == FourCC("DXT3")) {
                layout = Layout::kBc2;
            } else if (fourCC == FourCC("DXT4") || fourCC == FourCC("DXT5")) {
                layout = Layout::kBc3;
            } else if (fourCC < 256 && TexelBytes(static_cast<int>(fourCC)) > 0) {
                tableFormat = static_cast<int>(fourCC);
            } else {
                std::string name;
                for (int k = 0; k < 4; ++k) {
                    const char c = static_cast<char>((fourCC >> (8 * k)) & 0xFFu);
                    name.push_back(c >= 32 && c < 127 ? c : '?');
                }
                ThrowUnsupported("DDS FourCC \"" + name + "\"");
            }
        }
        if (tableFormat != 0) {
            layout = Layout::kTable;
        }
    } else if (pfFlags & (kPfRgb | kPfLuminance | kPfAlpha)) {
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
            ThrowCorrupt("DDS with " + std::to_string(bitCount) + " bits per pixel");
        }
        // One mask feeds all three channels, which gives grey.
        if (pfFlags & kPfLuminance) {
            masks[1] = masks[2] = masks[0];
        }
        if ((pfFlags & kPfAlpha) && !(pfFlags & (kPfRgb | kPfLuminance))) {
            masks[0] = masks[1] = masks[2] = 0;
        }
        if (!(pfFlags & (kPfAlphaPixels | kPfAlpha))) {
            masks[3] = 0;
        }
        // A 16-bit pixel with mask 0x10000 is refused. With 32 bits any mask fits, and shifting by
        // 32 would be undefined. The test comes after unused masks are cleared, so leftovers in
        // those cannot reject a file.
        if (bitCount < 32) {
            for (std::uint32_t& mask : masks) {
                if (mask >> bitCount) {
                    ThrowCorrupt("DDS colour mask wider than its pixel");
                }
            }
        }
    } else {
        ThrowUnsupported("DDS pixel format without RGB, luminance or FourCC");
    }

    const bool blocks = layout == Layout::kBc1 || layout == Layout::kBc2 || layout == Layout::kBc3;
    const std::int64_t blockBytes = layout == Layout::kBc1 ? 8 : 16;
    const std::int64_t texelBytes = layout == Layout::kTable ? TexelBytes(tableFormat) : bitCount / 8;
    const std::int64_t blocksWide = (width + 3) / 4;
    // Partial blocks count as whole: 10 x 6 pixels of BC1 are 3 x 2 blocks of 8 bytes, 48 in all.
    // The other layouts have rows without padding. Data beyond this size, such as smaller levels,
    // is not read.
    const std::int64_t needed = blocks ? blocksWide * ((height + 3) / 4) * blockBytes : width * height * texelBytes;
    if (needed > file.Remaining()) {
        ThrowCorrupt("truncated file (DDS pixel data)");
    }
    const MaskChannel red(masks[0]);
    const MaskChannel green(masks[1]);
    const MaskChannel blue(masks[2]);
    const MaskChannel alpha(masks[3]);
    target.StartRows(width, height, blocks ? 4 : texelBytes);

    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> row(w * 4);
    if (blocks) {
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(blocksWide * blockBytes));
        std::vector<std::uint8_t> band(static_cast<std::size_t>(blocksWide) * 4 * 16 * 4);
        // Band rows hold whole blocks: for width 10 that is 3 blocks, 48 bytes or 12 pixels, of
        // which only the first 10 belong to the picture.
        const std::size_t bandStride = static_cast<std::size_t>(blocksWide) * 16;  // bytes a row
        std::uint8_t pixels[16 * 4];
        for (std::int64_t top = 0; top < height; top += 4) {
            file.Read(raw.data(), raw.size(), "DDS pixel data");
            for (std::int64_t b = 0; b < blocksWide; ++b) {
                const std::uint8_t* block = raw.data() + b * blockBytes;
                // BC2 and BC3 blocks begin with 8 bytes of alpha; the colours follow.
                const std::uint8_t* colour = layout == Layout::kBc1 ? block : block + 8;
                DecodeColourBlock(colour, layout == Layout::kBc1, pixels);
                if (layout == Layout::kBc2) {
                    DecodeExplicitAlpha(block, pixels);
                } else if (layout == Layout::kBc3) {
                    DecodeInterpolatedAlpha(block, pixels);
                }
                for (int r = 0; r < 4; ++r) {
                    std::memcpy(&band[static_cast<std::size_t>(r) * bandStride + static_cast<std::size_t>(b) * 16],
                                pixels + r * 16, 16);
                }
            }
            // The last band may reach below the picture: with height 6, the band at 4 gives rows 4
            // and 5 only.
            for (int r = 0; r < 4 && top + r < height; ++r) {
                target.Filter().AddRow(static_cast<int>(top + r), &band[static_cast<std::size_t>(r) * bandStride]);
            }
        }
        return;
    }

    std::vector<std::uint8_t> raw(w * static_cast<std::size_t>(texelBytes));
    for (std::int64_t y = 0; y < height; ++y) {
        file.Read(raw.data(), raw.size(), "DDS pixel data");
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t* p = raw.data() + x * static_cast<std::size_t>(texelBytes);
            std::uint8_t* out = &row[x * 4];
            if (layout == Layout::kTable) {
                ReadTexel(tableFormat, p, out);
                continue;
            }
            std::uint32_t value = 0;
            // Pixels have 1 to 4 bytes here; joining them one at a time keeps the last 24-bit
            // pixel from being read past the end of `raw`.
            for (std::int64_t k = 0; k < texelBytes; ++k) {
                value |= std::uint32_t{p[k]} << (8 * k);
            }
            out[0] = blue.Extract(value);
            out[1] = green.Extract(value);
            out[2] = red.Extract(value);
            out[3] = alpha.Present() ? alpha.Extract(value) : 255;
        }
        target.Filter().AddRow(static_cast<int>(y), row.data());
    }
}

}  // namespace kanvo
