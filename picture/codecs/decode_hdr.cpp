// Radiance HDR (RGBE): flat, old-style run-length and adaptive run-length
// scanlines; resolution strings with rows top-down or bottom-up and columns left
// to right or right to left.  Values map 0.0 to 0 and 1.0 to 255, clamped.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "picture/decode_kinds.h"
#include "picture/picture_texel.h"

namespace kanvo {

namespace {

constexpr std::size_t kMaxHeaderLine = 4096;
constexpr int kMaxHeaderLines = 1024;

// One header line without its newline; throws at the end of the file.
std::string ReadLine(PictureFile& file)
{
    std::string line;
    for (;;) {
        const int c = file.ReadByte();
        if (c < 0) {
            ThrowCorrupt("truncated file (HDR header)");
        }
        if (c == '\n') {
            return line;
        }
        if (line.size() >= kMaxHeaderLine) {
            ThrowCorrupt("overlong HDR header line");
        }
        line.push_back(static_cast<char>(c));
    }
}

bool ParseAxis(const std::string& sign, const std::string& axis, const std::string& count, char* axisName,
               bool* negative, std::int64_t* value)
{
    if ((sign != "-" && sign != "+") || (axis != "X" && axis != "Y") || count.empty() || count.size() > 9 ||
        count.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *axisName = axis[0];
    *negative = sign == "-";
    *value = std::stoll(count);
    return true;
}

// The byte of every mantissa under every exponent, made once: a run-length
// bomb of the largest picture has 64 million pixels, too many for three calls
// of ldexp each.
struct RgbeTable {
    std::uint8_t bytes[256][256];  // [exponent][mantissa]
    RgbeTable()
    {
        for (int e = 0; e < 256; ++e) {
            for (int m = 0; m < 256; ++m) {
                bytes[e][m] = e == 0 ? 0 : FloatToByte(static_cast<float>(std::ldexp(static_cast<double>(m), e - 136)));
            }
        }
    }
};

const RgbeTable& Rgbe()
{
    static const RgbeTable table;
    return table;
}

// One run or literal of an adaptive run-length scanline's channel at column
// `x` of `w`, read byte by byte; returns the column after it.
std::size_t ReadRun(PictureFile& file, std::uint8_t* channel, std::size_t x, std::size_t w)
{
    int count = file.ReadByte();
    if (count < 0) {
        ThrowCorrupt("truncated file (HDR scanline)");
    }
    if (count > 128) {
        count -= 128;
        const int value = file.ReadByte();
        if (value < 0) {
            ThrowCorrupt("truncated file (HDR scanline)");
        }
        if (static_cast<std::size_t>(count) > w - x) {
            ThrowCorrupt("HDR run past the end of the scanline");
        }
        std::memset(channel + x, value, static_cast<std::size_t>(count));
    } else {
        if (count == 0 || static_cast<std::size_t>(count) > w - x) {
            ThrowCorrupt("HDR run of invalid length in a scanline");
        }
        file.Read(channel + x, static_cast<std::size_t>(count), "HDR scanline");
    }
    return x + static_cast<std::size_t>(count);
}

// As many whole runs and literals as the file's buffer holds, decoded in place
// (a scanline of literals of one sample each is 128 KiB of two-byte runs);
// returns the column reached, which stops short of `w` when a run is split by
// the buffer's end (ReadRun takes that one).
std::size_t ReadBufferedRuns(PictureFile& file, std::uint8_t* channel, std::size_t x, std::size_t w)
{
    const std::span<const std::uint8_t> bytes = file.Buffered();
    std::size_t k = 0;
    while (x < w && k < bytes.size()) {
        std::size_t count = bytes[k];
        if (count > 128) {
            count -= 128;
            if (k + 1 >= bytes.size()) {
                break;
            }
            if (count > w - x) {
                ThrowCorrupt("HDR run past the end of the scanline");
            }
            std::memset(channel + x, bytes[k + 1], count);
            k += 2;
        } else {
            if (count == 0 || count > w - x) {
                ThrowCorrupt("HDR run of invalid length in a scanline");
            }
            if (k + 1 + count > bytes.size()) {
                break;
            }
            std::memcpy(channel + x, bytes.data() + k + 1, count);
            k += 1 + count;
        }
        x += count;
    }
    file.Consume(k);
    return x;
}

}  // namespace

void DecodeHdr(PictureFile& file, PictureTarget& target)
{
    ReadLine(file);  // "#?RADIANCE" or "#?RGBE"
    for (int lines = 0;; ++lines) {
        if (lines >= kMaxHeaderLines) {
            ThrowCorrupt("HDR header without an end");
        }
        const std::string line = ReadLine(file);
        if (line.empty()) {
            break;
        }
        if (line.rfind("FORMAT=", 0) == 0 && line != "FORMAT=32-bit_rle_rgbe") {
            ThrowUnsupported("HDR pixel format \"" + line.substr(7, 32) + "\"");
        }
    }
    // The resolution string, e.g. "-Y 480 +X 640": the first axis is the rows'.
    const std::string resolution = ReadLine(file);
    char s1[4] = {}, a1[4] = {}, n1[16] = {}, s2[4] = {}, a2[4] = {}, n2[16] = {};
    char rowAxis = 0, columnAxis = 0;
    bool yNegative = false, xNegative = false;
    std::int64_t height = 0, width = 0;
    if (resolution.size() > 40 ||
        std::sscanf(resolution.c_str(), "%1[-+]%1[XY] %15s %1[-+]%1[XY] %15s", s1, a1, n1, s2, a2, n2) != 6 ||
        !ParseAxis(s1, a1, n1, &rowAxis, &yNegative, &height) ||
        !ParseAxis(s2, a2, n2, &columnAxis, &xNegative, &width)) {
        ThrowCorrupt("invalid HDR resolution string \"" + resolution.substr(0, 40) + "\"");
    }
    if (rowAxis != 'Y' || columnAxis != 'X') {
        ThrowUnsupported("HDR picture stored in columns (\"" + resolution + "\")");
    }
    // "-Y": rows from the top; "+X": columns from the left.
    const bool bottomUp = !yNegative;
    const bool rightToLeft = xNegative;
    target.Start(width, height);

    const RgbeTable& table = Rgbe();
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> rgbe(w * 4);
    std::vector<std::uint8_t> channel(w);
    std::vector<std::uint8_t> row(w * 4);
    for (std::int64_t r = 0; r < height; ++r) {
        std::uint8_t head[4];
        file.Read(head, 4, "HDR scanline");
        const bool adaptive = width >= 8 && width < 32768 && head[0] == 2 && head[1] == 2 && (head[2] & 0x80u) == 0;
        if (adaptive) {
            if ((static_cast<std::int64_t>(head[2]) << 8 | head[3]) != width) {
                ThrowCorrupt("HDR scanline length does not match the width");
            }
            // Four channels one after the other, each as runs and literals.
            for (std::size_t c = 0; c < 4; ++c) {
                std::size_t x = 0;
                while (x < w) {
                    x = ReadBufferedRuns(file, channel.data(), x, w);
                    if (x < w) {
                        x = ReadRun(file, channel.data(), x, w);
                    }
                }
                for (std::size_t k = 0; k < w; ++k) {
                    rgbe[k * 4 + c] = channel[k];
                }
            }
        } else {
            // Flat pixels, where (1, 1, 1, n) repeats the previous pixel n times,
            // with n shifted left by 8 for each repeat marker in a row.
            std::memcpy(rgbe.data(), head, 4);
            std::size_t x = 1;
            int shift = 0;
            if (head[0] == 1 && head[1] == 1 && head[2] == 1) {
                ThrowCorrupt("HDR scanline starts with a repeat");
            }
            while (x < w) {
                std::uint8_t p[4];
                file.Read(p, 4, "HDR scanline");
                if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
                    if (shift > 16) {
                        ThrowCorrupt("HDR repeat count too large");
                    }
                    const std::size_t repeat = static_cast<std::size_t>(p[3]) << shift;
                    if (repeat > w - x) {
                        ThrowCorrupt("HDR run past the end of the scanline");
                    }
                    for (std::size_t k = 0; k < repeat; ++k, ++x) {
                        std::memcpy(&rgbe[x * 4], &rgbe[(x - 1) * 4], 4);
                    }
                    shift += 8;
                } else {
                    std::memcpy(&rgbe[x * 4], p, 4);
                    ++x;
                    shift = 0;
                }
            }
        }
        for (std::size_t k = 0; k < w; ++k) {
            const std::uint8_t* p = &rgbe[k * 4];
            const std::size_t x = rightToLeft ? w - 1 - k : k;
            std::uint8_t* out = &row[x * 4];
            const std::uint8_t* bytes = table.bytes[p[3]];
            out[0] = bytes[p[2]];
            out[1] = bytes[p[1]];
            out[2] = bytes[p[0]];
            out[3] = 255;
        }
        const std::int64_t y = bottomUp ? height - 1 - r : r;
        target.Filter().AddRow(static_cast<int>(y), row.data());
    }
}

}  // namespace kanvo
