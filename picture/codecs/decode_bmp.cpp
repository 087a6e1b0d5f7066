// BMP / DIB: Windows bitmaps with a BITMAPCOREHEADER or a BITMAPINFOHEADER and its
// later versions; 1, 2, 4 and 8-bit palettes (also run-length encoded, RLE4 and
// RLE8), 16 and 32-bit bit fields, 24-bit; bottom-up and top-down.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "picture/box_filter.h"
#include "picture/decode_kinds.h"

namespace kanvo {

namespace {

// Values of the compression field at offset 16 of the info header; DecodeBmp reports any other as
// unsupported.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiAlphaBitFields = 6;

// RLE8 / RLE4 pixel data of a bottom-up bitmap: runs of one index (RLE4: two
// alternating indices), literal stretches padded to 16 bits, end of line, end
// of bitmap and deltas.  Pixels the data skips are black; runs that pass the end
// of a row are cut there.
void DecodeRunLength(PictureFile& file, PictureTarget& target, const std::uint8_t* palette, std::uint32_t bits)
{
    BoxFilter& filter = target.Filter();
    const int width = filter.Width();
    const int height = filter.Height();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    const auto clear = [&] {
        for (std::size_t k = 0; k < row.size(); k += 4) {
            row[k] = row[k + 1] = row[k + 2] = 0;
            row[k + 3] = 255;
        }
    };
    clear();
    // The column may run far past the row (runs that never end a row): it is
    // kept at most `width`, so it can neither overflow nor make a run cost more
    // than the pixels it really writes.
    std::int64_t x = 0;
    int r = 0;  // rows done, from the bottom
    // Row r from the bottom is row height - 1 - r of the picture: with 10 rows, r = 0 goes to row
    // 9. Needs r < height, or the row number would turn negative and AddRow would throw.
    const auto endRow = [&] {
        filter.AddRow(height - 1 - r, row.data());
        clear();
        x = 0;
        ++r;
    };
    // A pixel at column x; pixels past the row's end are dropped.
    const auto put = [&](unsigned index) {
        if (x < width) {
            // The index may be any value up to 255, so `palette` must have all 256 entries,
            // however few the file defines.
            std::memcpy(&row[static_cast<std::size_t>(x) * 4], palette + index * 4, 4);
        }
        ++x;
    };
    const auto next = [&]() {
        const int c = file.ReadByte();
        if (c < 0) {
            ThrowCorrupt("truncated file (BMP run-length data)");
        }
        return static_cast<unsigned>(c);
    };
    // Stops once the last row is done, whether or not an end-of-bitmap mark follows. Each turn
    // reads at least two bytes, so data that makes no progress ends in the truncation error.
    while (r < height) {
        const unsigned count = next();
        const unsigned code = next();
        if (count > 0) {
            // For RLE4, count 5 with code 0x3A gives 3, 10, 3, 10, 3: the high half goes first.
            for (unsigned k = 0; k < count && x < width; ++k) {
                put(bits == 8 ? code : (k % 2 == 0 ? code >> 4 : code & 15u));
            }
            x = std::min<std::int64_t>(x, width);
            continue;
        }
        switch (code) {
            case 0:  // end of line
                endRow();
                break;
            case 1:  // end of bitmap: the rest stays black
                // The first pass hands over the row in progress with the pixels it already has;
                // afterwards r equals height, which also ends the outer loop.
                while (r < height) {
                    endRow();
                }
                break;
            case 2: {  // delta: move right and up
                const unsigned dx = next();
                const unsigned dy = next();
                // endRow sets the column to 0, but a delta keeps it, hence the saved copy. A delta
                // of 5, 3 at column 10 of row 2 finishes rows 2 to 4 and goes on at column 15 of
                // row 5; with dy = 0 the row stays open.
                for (unsigned k = 0; k < dy && r < height; ++k) {
                    const int keep = x;
                    endRow();
                    x = keep;
                }
                x = std::min<std::int64_t>(x + dx, width);
                break;
            }
            default: {  // a literal stretch of `code` pixels
                // Bytes the stretch takes up before padding: 5 pixels take 5 in RLE8 and 3 in
                // RLE4, both odd, so one padding byte follows.
                const unsigned bytes = bits == 8 ? code : (code + 1) / 2;
                unsigned pair = 0;
                // Goes on past the row's edge, unlike a run above: each byte must be consumed, or
                // the following codes would be read from the wrong place.
                for (unsigned k = 0; k < code; ++k) {
                    if (bits == 8) {
                        put(next());
                    } else {
                        if (k % 2 == 0) {
                            pair = next();
                        }
                        put(k % 2 == 0 ? pair >> 4 : pair & 15u);
                    }
                }
                if (bytes % 2 != 0) {
                    (void)next();
                }
                x = std::min<std::int64_t>(x, width);
                break;
            }
        }
    }
}

}  // namespace

// Reads headers, bit fields and palette in file order, checks them against each other, then sends
// the rows through the box filter. headerEnd follows the bytes read so far, so that the pixel
// offset can be checked against it. Run-length data leaves through DecodeRunLength; the other
// formats share the row loop at the end.
void DecodeBmp(PictureFile& file, PictureTarget& target)
{
    std::uint8_t fileHeader[14];
    file.Read(fileHeader, sizeof fileHeader, "BMP file header");
    const std::int64_t dataOffset = LoadLe32(fileHeader + 10);

    // Sized for the largest header accepted and zeroed, so a field that a shorter header lacks
    // reads as 0.
    std::uint8_t info[124] = {};
    file.Read(info, 4, "BMP info header");
    const std::uint32_t infoSize = LoadLe32(info);
    // Also bounds the next read, as no accepted size exceeds the 124 bytes of `info`.
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) {
        ThrowUnsupported("BMP info header of " + std::to_string(infoSize) + " bytes");
    }
    file.Read(info + 4, infoSize - 4, "BMP info header");

    std::int64_t width;
    std::int64_t height;
    std::uint32_t planes;
    std::uint32_t bitCount;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    // The 12-byte header has unsigned 16-bit sizes and neither compression nor colour count, so
    // such a bitmap is bottom-up and uncompressed, and its palette, if it needs one, is full.
    if (infoSize == 12) {
        width = LoadLe16(info + 4);
        height = LoadLe16(info + 6);
        planes = LoadLe16(info + 8);
        bitCount = LoadLe16(info + 10);
    } else {
        width = static_cast<std::int32_t>(LoadLe32(info + 4));
        height = static_cast<std::int32_t>(LoadLe32(info + 8));
        planes = LoadLe16(info + 12);
        bitCount = LoadLe16(info + 14);
        compression = LoadLe32(info + 16);
        colorsUsed = LoadLe32(info + 32);
    }
    const bool topDown = height < 0;
    // Held in 64 bits, so even -2147483648 can be negated.
    height = topDown ? -height : height;

    if (planes != 1) {
        ThrowCorrupt("BMP plane count " + std::to_string(planes) + " (must be 1)");
    }
    const bool paletted = bitCount == 1 || bitCount == 2 || bitCount == 4 || bitCount == 8;
    if (!paletted && bitCount != 16 && bitCount != 24 && bitCount != 32) {
        ThrowCorrupt("BMP with " + std::to_string(bitCount) + " bits per pixel");
    }
    const bool rle = compression == kBiRle8 || compression == kBiRle4;
    if (rle && (bitCount != (compression == kBiRle8 ? 8u : 4u) || topDown)) {
        ThrowCorrupt("run-length BMP with " + std::to_string(bitCount) + " bits per pixel" +
                     (topDown ? ", top-down" : ""));
    }
    if (!rle && compression != kBiRgb && compression != kBiBitFields && compression != kBiAlphaBitFields) {
        ThrowUnsupported("BMP compression " + std::to_string(compression));
    }
    if (!rle && compression != kBiRgb && bitCount != 16 && bitCount != 32) {
        ThrowCorrupt("BMP bit fields with " + std::to_string(bitCount) + " bits per pixel");
    }
    target.SetFullSize(width, height);

    // Bit fields: inside the V2+ headers, or after a 40-byte header.
    std::int64_t headerEnd = 14 + infoSize;
    if (compression == kBiBitFields || compression == kBiAlphaBitFields) {
        if (infoSize == 40) {
            const std::size_t count = compression == kBiAlphaBitFields ? 16 : 12;
            // Read to offset 40 of `info`, where the longer headers keep their masks, so the loads
            // below serve both cases.
            file.Read(info + 40, count, "BMP bit fields");
            headerEnd += static_cast<std::int64_t>(count);
        }
        masks[0] = LoadLe32(info + 40);
        masks[1] = LoadLe32(info + 44);
        masks[2] = LoadLe32(info + 48);
        // A 52-byte header with compression 6 takes its alpha mask from the zeroed rest of `info`
        // and gets 0.
        if (infoSize >= 56 || compression == kBiAlphaBitFields) {
            masks[3] = LoadLe32(info + 52);
        }
    } else if (bitCount == 16) {
        // Without bit fields, 16-bit pixels have 5 bits per channel and the top bit is ignored;
        // masks[3] stays 0.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bitCount == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }

    // Palette: blue, green, red (and a reserved byte after a 40+ byte header);
    // indices past its end read as black.
    std::array<std::uint8_t, 256 * 4> palette{};
    for (std::size_t k = 0; k < 256; ++k) {
        palette[k * 4 + 3] = 255;
    }
    if (paletted) {
        const std::uint32_t maxColors = 1u << bitCount;
        // Keeps the read below within `raw`: at most 256 colours of 4 bytes are 1024 bytes.
        if (colorsUsed > maxColors) {
            ThrowCorrupt("BMP palette of " + std::to_string(colorsUsed) + " colours for " + std::to_string(bitCount) +
                         " bits per pixel");
        }
        const std::uint32_t colors = colorsUsed == 0 ? maxColors : colorsUsed;
        const std::size_t entry = infoSize == 12 ? 3 : 4;
        std::uint8_t raw[256 * 4];
        file.Read(raw, colors * entry, "BMP palette");
        headerEnd += static_cast<std::int64_t>(colors * entry);
        for (std::uint32_t k = 0; k < colors; ++k) {
            // Copies 3 bytes only, so the alpha of 255 set above is not replaced by the file's
            // reserved byte.
            std::memcpy(&palette[k * 4], raw + k * entry, 3);
        }
    }

    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes.
    const std::int64_t stride = (width * bitCount + 31) / 32 * 4;
    // Reading has got as far as headerEnd, so this check also keeps the distance given to Skip
    // below from being negative.
    if (dataOffset < headerEnd) {
        ThrowCorrupt("BMP pixel data offset " + std::to_string(dataOffset) + " inside the headers");
    }
    // Run-length data has no size known in advance; DecodeRunLength notices a missing end as it
    // reads.
    if (dataOffset > file.Size() || (!rle && stride * height > file.Size() - dataOffset)) {
        ThrowCorrupt("truncated file (BMP pixel data)");
    }
    const MaskChannel red(masks[0]);
    const MaskChannel green(masks[1]);
    const MaskChannel blue(masks[2]);
    const MaskChannel alpha(masks[3]);
    file.Skip(dataOffset - file.Position(), "BMP pixel data");
    target.StartRows(width, height);
    if (rle) {
        DecodeRunLength(file, target, palette.data(), bitCount);
        return;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(stride));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    const int w = static_cast<int>(width);
    for (int r = 0; r < static_cast<int>(height); ++r) {
        file.Read(raw.data(), raw.size(), "BMP pixel data");
        std::uint8_t* out = row.data();
        if (paletted) {
            const int perByte = 8 / static_cast<int>(bitCount);
            const unsigned mask = (1u << bitCount) - 1u;
            for (int x = 0; x < w; ++x) {
                const unsigned byte = raw[static_cast<std::size_t>(x / perByte)];
                // The leftmost pixel sits in the highest bits. With 4 bits, x = 3 is in byte 1 at
                // shift 8 - 4 * 2 = 0; with 1 bit, x = 10 is in byte 1 at shift 8 - 3 = 5.
                const int shift = 8 - static_cast<int>(bitCount) * (x % perByte + 1);
                const unsigned index = (byte >> shift) & mask;
                std::memcpy(out + x * 4, &palette[index * 4], 4);
            }
        } else if (bitCount == 24) {
            for (int x = 0; x < w; ++x) {
                out[x * 4 + 0] = raw[static_cast<std::size_t>(x) * 3 + 0];
                out[x * 4 + 1] = raw[static_cast<std::size_t>(x) * 3 + 1];
                out[x * 4 + 2] = raw[static_cast<std::size_t>(x) * 3 + 2];
                out[x * 4 + 3] = 255;
            }
        } else {
            // Here bitCount is 16 or 32, as the checks above let no other value reach this branch.
            const std::size_t bytes = bitCount / 8;
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = raw.data() + static_cast<std::size_t>(x) * bytes;
                const std::uint32_t value = bytes == 2 ? LoadLe16(p) : LoadLe32(p);
                out[x * 4 + 0] = blue.Extract(value);
                out[x * 4 + 1] = green.Extract(value);
                out[x * 4 + 2] = red.Extract(value);
                out[x * 4 + 3] = alpha.Present() ? alpha.Extract(value) : 255;
            }
        }
        const int y = topDown ? r : static_cast<int>(height) - 1 - r;
        target.Filter().AddRow(y, row.data());
    }
}

}  // namespace kanvo
