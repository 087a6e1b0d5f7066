// Netpbm pictures: PPM (P6 binary, P3 text), PGM (P5 binary, P2 text) with any
// maximum value up to 65535, and PFM (PF colour, Pf grey) 32-bit floats.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "picture/decode_kinds.h"
#include "picture/picture_texel.h"

namespace kanvo {

namespace {

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The first byte after white space and '#' comments (to the end of their line),
// or -1 at the end of the file.  Scans the buffered bytes in place: a text
// picture may hold hundreds of megabytes of them.
int SkipSpaceAndComments(PictureFile& file)
{
    bool comment = false;
    for (;;) {
        const std::span<const std::uint8_t> bytes = file.Buffered();
        if (bytes.empty()) {
            return -1;
        }
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            const std::uint8_t c = bytes[k];
            if (comment) {
                comment = c != '\n' && c != '\r';
            } else if (c == '#') {
                comment = true;
            } else if (!IsSpace(c)) {
                file.Consume(k + 1);
                return c;
            }
        }
        file.Consume(bytes.size());
    }
}

// The next header token, skipping white space and '#' comments; at most 64
// characters.  Returns the character after it (consumed), -1 at the end.
std::string ReadToken(PictureFile& file, const char* what, int* after)
{
    int c = SkipSpaceAndComments(file);
    std::string token;
    while (c >= 0 && !IsSpace(c) && c != '#') {
        if (token.size() >= 64) {
            ThrowCorrupt(std::string("overlong ") + what + " in the header");
        }
        token.push_back(static_cast<char>(c));
        c = file.ReadByte();
    }
    if (token.empty()) {
        ThrowCorrupt(std::string("truncated file (") + what + " missing)");
    }
    if (c == '#') {
        ThrowCorrupt(std::string("comment inside the ") + what);
    }
    *after = c;
    return token;
}

// A decimal number of at most 9 digits, so that it fits any arithmetic below.
std::int64_t ParseCount(const std::string& token, const char* what)
{
    if (token.size() > 9 || token.find_first_not_of("0123456789") != std::string::npos) {
        ThrowCorrupt(std::string("invalid ") + what + " \"" + token.substr(0, 16) + "\"");
    }
    return std::strtoll(token.c_str(), nullptr, 10);
}

// The next sample of a text file, read straight from the bytes (a text file of
// the largest picture holds 200 million of them): a decimal number of at most 9
// digits after white space and comments, ended by white space or the file's end.
std::int64_t ReadSample(PictureFile& file)
{
    int c = SkipSpaceAndComments(file);
    if (c < 0) {
        ThrowCorrupt("truncated file (sample missing)");
    }
    std::int64_t value = 0;
    int digits = 0;
    while (c >= '0' && c <= '9') {
        if (++digits > 9) {
            ThrowCorrupt("invalid sample (more than 9 digits)");
        }
        value = value * 10 + (c - '0');
        c = file.ReadByte();
    }
    if (c == '#') {
        ThrowCorrupt("comment inside the sample");
    }
    if (digits == 0 || (c >= 0 && !IsSpace(c))) {
        ThrowCorrupt("invalid sample (not a decimal number)");
    }
    return value;
}

}  // namespace

void DecodePnm(PictureFile& file, PictureTarget& target)
{
    std::uint8_t magic[2];
    file.Read(magic, 2, "PPM header");
    const int format = magic[1] - '0';  // 2, 3, 5 or 6
    const bool text = format == 2 || format == 3;
    const std::size_t channels = (format == 3 || format == 6) ? 3 : 1;
    int after = 0;
    const std::int64_t width = ParseCount(ReadToken(file, "width", &after), "width");
    const std::int64_t height = ParseCount(ReadToken(file, "height", &after), "height");
    const std::int64_t maxValue = ParseCount(ReadToken(file, "maximum value", &after), "maximum value");
    if (maxValue < 1 || maxValue > 65535) {
        ThrowCorrupt("PPM maximum value " + std::to_string(maxValue) + " (must be 1 to 65535)");
    }
    if (after < 0) {
        ThrowCorrupt("truncated file (PPM pixel data)");
    }
    const std::size_t sampleBytes = maxValue > 255 ? 2 : 1;
    // A text file's pixel counts the characters of its samples (the digits of
    // the maximum value and a separator each), so that its read budget and
    // its time grow with the text.
    const std::int64_t digits = static_cast<std::int64_t>(std::to_string(maxValue).size());
    const std::int64_t pixelBytes =
        static_cast<std::int64_t>(channels) * (text ? digits + 1 : static_cast<std::int64_t>(sampleBytes));
    target.SetFullSize(width, height, pixelBytes);
    const std::int64_t rowBytes = width * static_cast<std::int64_t>(channels * sampleBytes);
    if (!text && rowBytes * height > file.Remaining()) {
        ThrowCorrupt("truncated file (PPM pixel data)");
    }
    target.StartRows(width, height, pixelBytes);

    // Every sample value's byte, made once (a division per sample would cost
    // more than the rest of the reading).
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(maxValue) + 1);
    for (std::int64_t v = 0; v <= maxValue; ++v) {
        bytes[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>((v * 255 + maxValue / 2) / maxValue);
    }
    const auto scale = [&bytes](std::int64_t v) {
        return bytes[static_cast<std::size_t>(v)];
    };
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    std::int64_t sample[3] = {0, 0, 0};
    for (int y = 0; y < static_cast<int>(height); ++y) {
        if (!text) {
            file.Read(raw.data(), raw.size(), "PPM pixel data");
        }
        for (std::int64_t x = 0; x < width; ++x) {
            for (std::size_t c = 0; c < channels; ++c) {
                std::int64_t v;
                if (text) {
                    v = ReadSample(file);
                } else {
                    const std::uint8_t* p = raw.data() + (static_cast<std::size_t>(x) * channels + c) * sampleBytes;
                    v = sampleBytes == 2 ? LoadBe16(p) : p[0];
                }
                if (v > maxValue) {
                    ThrowCorrupt("PPM sample " + std::to_string(v) + " above the maximum value");
                }
                sample[c] = v;
            }
            std::uint8_t* out = &row[static_cast<std::size_t>(x) * 4];
            if (channels == 3) {
                out[0] = scale(sample[2]);
                out[1] = scale(sample[1]);
                out[2] = scale(sample[0]);
            } else {
                out[0] = out[1] = out[2] = scale(sample[0]);
            }
            out[3] = 255;
        }
        target.Filter().AddRow(y, row.data());
    }
}

void DecodePfm(PictureFile& file, PictureTarget& target)
{
    std::uint8_t magic[2];
    file.Read(magic, 2, "PFM header");
    const std::size_t channels = magic[1] == 'F' ? 3 : 1;
    int after = 0;
    const std::int64_t width = ParseCount(ReadToken(file, "width", &after), "width");
    const std::int64_t height = ParseCount(ReadToken(file, "height", &after), "height");
    const std::string scaleText = ReadToken(file, "scale", &after);
    char* end = nullptr;
    const double scale = std::strtod(scaleText.c_str(), &end);
    if (end != scaleText.c_str() + scaleText.size() || !std::isfinite(scale) || scale == 0.0) {
        ThrowCorrupt("invalid PFM scale \"" + scaleText.substr(0, 16) + "\"");
    }
    if (after < 0) {
        ThrowCorrupt("truncated file (PFM pixel data)");
    }
    const bool littleEndian = scale < 0.0;
    const std::int64_t pixelBytes = static_cast<std::int64_t>(channels) * 4;
    target.SetFullSize(width, height, pixelBytes);
    const std::int64_t rowBytes = width * pixelBytes;
    if (rowBytes * height > file.Remaining()) {
        ThrowCorrupt("truncated file (PFM pixel data)");
    }
    target.StartRows(width, height, pixelBytes);

    std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    // Rows run from the bottom of the picture to the top.
    for (int r = 0; r < static_cast<int>(height); ++r) {
        file.Read(raw.data(), raw.size(), "PFM pixel data");
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint8_t value[3];
            for (std::size_t c = 0; c < channels; ++c) {
                const std::uint8_t* p = raw.data() + (static_cast<std::size_t>(x) * channels + c) * 4;
                const std::uint32_t bits = littleEndian ? LoadLe32(p) : LoadBe32(p);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                value[c] = FloatToByte(f);
            }
            std::uint8_t* out = &row[static_cast<std::size_t>(x) * 4];
            if (channels == 3) {
                out[0] = value[2];
                out[1] = value[1];
                out[2] = value[0];
            } else {
                out[0] = out[1] = out[2] = value[0];
            }
            out[3] = 255;
        }
        target.Filter().AddRow(static_cast<int>(height) - 1 - r, row.data());
    }
}

}  // namespace kanvo
