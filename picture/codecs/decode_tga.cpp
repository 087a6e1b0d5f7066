// TGA: colour-mapped, true-colour and grey images, uncompressed or run-length
// encoded (runs may cross rows), 8 to 32 bits per pixel, any corner as origin.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "picture/decode_kinds.h"
#include "picture/picture_texel.h"

namespace kanvo {

namespace {

// One pixel of `bytes` bytes (depth 15, 16, 24 or 32, or grey 8/16) as BGRA.
void ToBgra(const std::uint8_t* p, unsigned depth, bool grey, bool useAlpha, std::uint8_t* out)
{
    // In 16-bit grey the second byte is the alpha; it counts only when the caller says alpha is in
    // use, otherwise the pixel is opaque.
    if (grey) {
        out[0] = out[1] = out[2] = p[0];
        out[3] = depth == 16 && useAlpha ? p[1] : 255;
        return;
    }
    switch (depth) {
        case 15:
        case 16: {
            // Five bits each of blue, green and red from the bottom up, with bit 15 as a one-bit
            // alpha. For example 0x7C00 has red 31, green 0 and blue 0, and its clear top bit
            // gives alpha 0 if alpha is used at depth 16, 255 otherwise.
            const std::uint32_t v = LoadLe16(p);
            out[0] = WidenChannel(v & 31u, 5);
            out[1] = WidenChannel((v >> 5) & 31u, 5);
            out[2] = WidenChannel((v >> 10) & 31u, 5);
            out[3] = depth == 16 && useAlpha ? ((v & 0x8000u) ? 255 : 0) : 255;
            return;
        }
        case 24:
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out[3] = 255;
            return;
        default:
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out[3] = useAlpha ? p[3] : 255;
            return;
    }
}

}  // namespace

void DecodeTga(PictureFile& file, PictureTarget& target)
{
    std::uint8_t h[18];
    file.Read(h, sizeof h, "TGA header");
    // Everything below leans on this check: depths of at most 32 keep a pixel or map entry within
    // the 4-byte buffers, and a mapped type is sure to have mapType 1.
    if (!IsPlausibleTgaHeader(h, sizeof h)) {
        ThrowCorrupt("invalid TGA header");
    }
    const unsigned idLength = h[0];
    const unsigned mapType = h[1];
    const unsigned type = h[2];
    const unsigned mapFirst = LoadLe16(h + 3);
    const unsigned mapLength = LoadLe16(h + 5);
    const unsigned mapDepth = h[7];
    const unsigned width = LoadLe16(h + 12);
    const unsigned height = LoadLe16(h + 14);
    const unsigned depth = h[16];
    const unsigned descriptor = h[17];
    const bool rle = type >= 9;
    const bool mapped = type == 1 || type == 9;
    const bool grey = type == 3 || type == 11;
    const unsigned alphaBits = descriptor & 0x0Fu;
    const bool topDown = (descriptor & 0x20u) != 0;
    const bool rightToLeft = (descriptor & 0x10u) != 0;
    target.SetFullSize(width, height);

    file.Skip(idLength, "TGA image id");
    // The colour map, converted to BGRA; indices outside it read as black.
    std::vector<std::uint8_t> map;
    // The map is read even for a true-colour image that carries one, because the pixel data starts
    // only after it.
    if (mapType == 1) {
        const std::size_t entry = (mapDepth + 7) / 8;
        if (static_cast<std::int64_t>(mapLength * entry) > file.Remaining()) {
            ThrowCorrupt("truncated file (TGA colour map)");
        }
        map.resize(static_cast<std::size_t>(mapLength) * 4);
        std::uint8_t raw[4];
        for (unsigned k = 0; k < mapLength; ++k) {
            file.Read(raw, entry, "TGA colour map");
            ToBgra(raw, mapDepth, false, alphaBits > 0, &map[k * 4]);
        }
    }

    const std::size_t bytes = (depth + 7) / 8;
    const std::int64_t pixelCount = std::int64_t{width} * height;
    // Uncompressed data has a known size, so a short file is refused before the target starts its
    // rows. Run-length data has none, and there the shortage shows up while packets are read.
    if (!rle && pixelCount * static_cast<std::int64_t>(bytes) > file.Remaining()) {
        ThrowCorrupt("truncated file (TGA pixel data)");
    }
    target.StartRows(width, height);

    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    std::uint8_t pixel[4] = {0, 0, 0, 0};
    std::uint8_t bgra[4] = {0, 0, 0, 255};
    unsigned runLeft = 0;     // pixels left in the current packet
    bool runRepeats = false;  // the packet repeats one pixel
    // Leaves the next pixel's raw bytes in `pixel`. Packet state lives outside the row loop, so a
    // run that crosses a row end simply continues.
    auto nextPixel = [&]() {
        if (rle) {
            if (runLeft == 0) {
                const int header = file.ReadByte();
                if (header < 0) {
                    ThrowCorrupt("truncated file (TGA run-length data)");
                }
                // The low seven bits hold the count less one: 0x82 is one stored pixel repeated 3
                // times, 0x02 is 3 pixels stored separately.
                runLeft = (static_cast<unsigned>(header) & 0x7Fu) + 1;
                runRepeats = (header & 0x80) != 0;
                if (runRepeats) {
                    file.Read(pixel, bytes, "TGA run-length data");
                }
            }
            if (!runRepeats) {
                file.Read(pixel, bytes, "TGA run-length data");
            }
            --runLeft;
        } else {
            file.Read(pixel, bytes, "TGA pixel data");
        }
    };
    for (unsigned r = 0; r < height; ++r) {
        for (unsigned c = 0; c < width; ++c) {
            // Must be worked out before nextPixel() changes runLeft. True from the second pixel of
            // a repeat packet on, when `bgra` already holds the converted colour.
            const bool reuse = rle && runRepeats && runLeft > 0;
            nextPixel();
            if (!reuse) {
                if (mapped) {
                    const unsigned raw = bytes == 2 ? LoadLe16(pixel) : pixel[0];
                    // The lower bound is tested first so that the unsigned subtraction cannot
                    // wrap. With mapFirst 16 and mapLength 4, index 18 takes entry 2, at byte 8 of
                    // `map`.
                    if (raw >= mapFirst && raw - mapFirst < mapLength) {
                        std::memcpy(bgra, &map[(raw - mapFirst) * 4], 4);
                    } else {
                        bgra[0] = bgra[1] = bgra[2] = 0;
                        bgra[3] = 255;
                    }
                } else {
                    ToBgra(pixel, depth, grey, alphaBits > 0, bgra);
                }
            }
            const unsigned x = rightToLeft ? width - 1 - c : c;
            std::memcpy(&row[static_cast<std::size_t>(x) * 4], bgra, 4);
        }
        // Rows go to the filter in file order, so a bottom-up picture of height 3 delivers y as 2,
        // 1, 0.
        const unsigned y = topDown ? r : height - 1 - r;
        target.Filter().AddRow(static_cast<int>(y), row.data());
    }
}

}  // namespace kanvo
