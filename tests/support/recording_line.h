// A line drawer for tests: records every call instead of drawing.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/line.h"

namespace kanvo::test {

// Draw turns each accepted two-point call into a DrawnLine stamped with the width set at that
// moment, so later SetWidth calls leave earlier records alone. Begin and End are only counted;
// Draw does not check that it runs between them.
struct DrawnLine {
    Vec2 p0;
    Vec2 p1;
    std::uint32_t argb;
    float width;
    friend bool operator==(const DrawnLine&, const DrawnLine&) = default;
};

class RecordingLine : public ILine {
public:
    HRESULT Begin() override
    {
        ++begins;
        return kOk;
    }
    HRESULT End() override
    {
        ++ends;
        return kOk;
    }
    float GetWidth() const override { return width; }
    HRESULT SetWidth(float w) override
    {
        ++setWidths;
        // A rejected width keeps the old one, yet the call is already counted. Zero passes.
        if (failSetWidth || !std::isfinite(w) || w < 0.0f) return kInvalidArg;
        width = w;
        return kOk;
    }
    HRESULT Draw(const Vec2* points, std::uint32_t count, std::uint32_t argb) override
    {
        // Refused calls record nothing, and points is not read.
        if (failDraw || count != 2) return kInvalidArg;
        lines.push_back({points[0], points[1], argb, width});
        return kOk;
    }

    float width = 1.0f;
    int begins = 0;
    int ends = 0;
    int setWidths = 0;
    bool failSetWidth = false;
    bool failDraw = false;
    std::vector<DrawnLine> lines;
};

}  // namespace kanvo::test
