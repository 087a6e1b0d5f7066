#include "tools/svg_painting.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/result.h"
#include "picture/gzip_bytes.h"

namespace kanvo {

namespace {

// Beyond this a coordinate is far outside the view box: numbers are held to it so
// that their hundredths fit a 64-bit integer.
constexpr double kLargestNumber = 1e12;
// The longest side SvgPictureSize gives (a panorama 16 times as wide as high).
constexpr long long kLargestSide = 16 * kCanvasSize;

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The values a stroke's line may share with its neighbours, in the order of the
// groups (outermost first): the move to texel centres (which changes once a
// stage), the opacity (once a stage for the fills and dabs), the width, and the
// colour most often.
constexpr int kLevels = 4;
constexpr const char* kAttributes[kLevels] = {"transform", "stroke-opacity", "stroke-width", "stroke"};

struct SvgLine {
    std::string values[kLevels];
    std::string ends;     // the end points' attributes
    std::string inlined;  // the values written on the line itself
};

// Writes lines[begin, end) at `level`: each run of lines that share the level's
// value becomes a group when the group is shorter than the value repeated on
// every line of the run.
void WriteLevel(std::string& out, std::vector<SvgLine>& lines, std::size_t begin, std::size_t end, int level)
{
    if (level == kLevels) {
        for (std::size_t i = begin; i < end; ++i) {
            out += "<line";
            out += lines[i].inlined;
            out += lines[i].ends;
            out += "/>\n";
        }
        return;
    }
    for (std::size_t first = begin; first < end;) {
        std::size_t last = first + 1;
        while (last < end && lines[last].values[level] == lines[first].values[level]) ++last;
        const std::string attribute = std::string(" ") + kAttributes[level] + "=\"" + lines[first].values[level] + "\"";
        const std::size_t repeated = (last - first) * attribute.size();
        const std::size_t grouped = attribute.size() + std::strlen("<g>\n</g>\n");
        if (grouped < repeated) {
            out += "<g" + attribute + ">\n";
            WriteLevel(out, lines, first, last, level + 1);
            out += "</g>\n";
        } else {
            for (std::size_t i = first; i < last; ++i) lines[i].inlined += attribute;
            WriteLevel(out, lines, first, last, level + 1);
        }
        first = last;
    }
}

// The part of a coordinate moved into its line's transform: 0.5 when the
// coordinate is a whole number and a half, else 0.
double HalfOf(float value) { return value - std::floor(value) == 0.5f ? 0.5 : 0.0; }

// One end point attribute; 0 is the default and left out.
void AddEnd(std::string& ends, const char* name, double value)
{
    const std::string number = SvgNumber(value);
    if (number == "0") return;
    ends += ' ';
    ends += name;
    ends += "=\"";
    ends += number;
    ends += '"';
}

[[noreturn]] void Fail(HRESULT code, const std::string& what, int error)
{
    throw ResultError(code, what + ": " + std::strerror(error));
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        Fail(kAccessDenied, "cannot write '" + temporary + "'", errno);
    }
    int error = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (std::fclose(file) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        std::remove(temporary.c_str());
        Fail(kDiskFull, "cannot write '" + temporary + "'", error);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        std::remove(temporary.c_str());
        Fail(kAccessDenied, "cannot replace '" + path + "'", error);
    }
}

}  // namespace

std::string SvgNumber(double value)
{
    if (!std::isfinite(value)) return "0";
    const long long hundredths = std::llround(std::clamp(value, -kLargestNumber, kLargestNumber) * 100.0);
    if (hundredths == 0) return "0";
    const unsigned long long magnitude = hundredths < 0 ? 0ull - static_cast<unsigned long long>(hundredths)
                                                        : static_cast<unsigned long long>(hundredths);
    std::string text = hundredths < 0 ? "-" : "";
    const unsigned long long whole = magnitude / 100;
    unsigned long long fraction = magnitude % 100;
    if (whole != 0 || fraction == 0) text += std::to_string(whole);
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        fraction %= 10;
        if (fraction != 0) text += static_cast<char>('0' + fraction);
    }
    return text;
}

std::string SvgColor(std::uint32_t argb)
{
    const unsigned r = (argb >> 16) & 0xFF;
    const unsigned g = (argb >> 8) & 0xFF;
    const unsigned b = argb & 0xFF;
    char text[8];
    if (r % 17 == 0 && g % 17 == 0 && b % 17 == 0) {
        std::snprintf(text, sizeof text, "#%x%x%x", r / 17, g / 17, b / 17);
    } else {
        std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    }
    return text;
}

std::string PaintingSvg(const std::vector<PaintedStroke>& strokes, int width, int height)
{
    std::vector<SvgLine> lines;
    lines.reserve(strokes.size());
    for (const PaintedStroke& s : strokes) {
        if (!std::isfinite(s.p0.x) || !std::isfinite(s.p0.y) || !std::isfinite(s.p1.x) || !std::isfinite(s.p1.y) ||
            !std::isfinite(s.width)) {
            continue;
        }
        SvgLine& line = lines.emplace_back();
        // The texel centre (x, y) of the canvas is (x + 0.5, y + 0.5) in the view
        // box.  A half common to both ends of a stroke (the fills and dabs have it
        // in x) moves into the transform, so that the ends are whole numbers.
        double dx = HalfOf(s.p0.x) == HalfOf(s.p1.x) ? HalfOf(s.p0.x) : 0.0;
        double dy = HalfOf(s.p0.y) == HalfOf(s.p1.y) ? HalfOf(s.p0.y) : 0.0;
        line.values[0] = "translate(" + SvgNumber(0.5 + dx) + " " + SvgNumber(0.5 + dy) + ")";
        line.values[1] = SvgNumber((s.argb >> 24) / 255.0);
        line.values[2] = SvgNumber(s.width);
        line.values[3] = SvgColor(s.argb);
        AddEnd(line.ends, "x1", s.p0.x - dx);
        AddEnd(line.ends, "y1", s.p0.y - dy);
        AddEnd(line.ends, "x2", s.p1.x - dx);
        AddEnd(line.ends, "y2", s.p1.y - dy);
    }
    const std::string size = std::to_string(kCanvasSize);
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
        std::to_string(height) + "\" viewBox=\"0 0 " + size + " " + size + "\" preserveAspectRatio=\"none\">\n" +
        "<rect width=\"" + size + "\" height=\"" + size +
        "\" fill=\"#fff\"/>\n<g stroke-linecap=\"butt\" shape-rendering=\"crispEdges\">\n";
    out.reserve(out.size() + lines.size() * 48);
    WriteLevel(out, lines, 0, lines.size(), 0);
    out += "</g>\n</svg>\n";
    return out;
}

std::pair<int, int> SvgPictureSize(int width, int height)
{
    if (width <= 0 || height <= 0) return {kCanvasSize, kCanvasSize};
    // In 64 bits, held to kLargestSide: no overflow for any int.
    const auto scaled = [](int longer, int shorter) {
        const long long side = (static_cast<long long>(longer) * kCanvasSize + shorter / 2) / shorter;
        return static_cast<int>(std::min<long long>(side, kLargestSide));
    };
    if (width >= height) return {scaled(width, height), kCanvasSize};
    return {kCanvasSize, scaled(height, width)};
}

bool IsSvgName(const std::string& name)
{
    const std::string file = std::filesystem::path(name).filename().string();
    return (EndsWith(file, ".svg") && file.size() > 4) || (EndsWith(file, ".svgz") && file.size() > 5);
}

std::string NumberedSvgName(const std::string& name, int picture)
{
    const std::size_t dot = name.rfind('.');
    char number[24];
    std::snprintf(number, sizeof number, "-%04d", picture);
    return name.substr(0, dot) + number + name.substr(dot);
}

void WriteSvgFile(const std::string& path, const std::string& document)
{
    WriteBytes(path, EndsWith(path, ".svgz") ? GzipBytes(document) : document);
}

void CheckSvgFileWritable(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw ResultError(kAccessDenied, "cannot make the folder '" + folder.string() + "': " + error.message());
        }
    }
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        Fail(kAccessDenied, "cannot write '" + temporary + "'", errno);
    }
    std::fclose(file);
    std::remove(temporary.c_str());
}

}  // namespace kanvo
