// The preparations of the contour, region fill and dab stages in their literal
// form: every draw made on the calling thread's generator as it comes, the
// subdivision by whole-buffer passes, the scan walking every position for every
// box.  The oracle of the fast stages and the baseline of their benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "core/growable_array.h"
#include "engine/color_subdivision.h"
#include "engine/contour_stage.h"
#include "engine/dab_stage.h"
#include "engine/region_fill_stage.h"

namespace kanvo::literal {

// A table of 65536 positions (x, y), indexed y * 256 + x (scan table and scatter
// table alike).
struct Position {
    std::int32_t x;
    std::int32_t y;
};

class LiteralContour {
public:
    explicit LiteralContour(int n) : n(n) {}
    void Prepare(const std::uint8_t* source);

    int n;
    GrowableArray<ColorBox> palette;
    std::vector<PixelCell> cells = std::vector<PixelCell>(kCanvasPixels);
    GrowableArray<ContourStroke> strokes;
};

class LiteralRegionFill {
public:
    LiteralRegionFill(int depth, bool startJitter) : depth(depth), startJitter(startJitter) {}
    void Prepare(const std::uint8_t* source);

    int depth;
    bool startJitter;
    GrowableArray<ColorBox> palette;
    std::vector<PixelCell> cells = std::vector<PixelCell>(kCanvasPixels);
    GrowableArray<FillStroke> strokes;

private:
    void OrderBoxes();
    void AssignWidths();
    void BuildScanTable();
    void EmitBoxStrokes(int box);
    std::vector<Position> scan;
};

class LiteralDab {
public:
    explicit LiteralDab(int n) : n(n) {}
    void Prepare(const std::uint8_t* source);

    int n;
    GrowableArray<ColorBox> palette;
    std::vector<PixelCell> cells = std::vector<PixelCell>(kCanvasPixels);
    GrowableArray<DabStroke> dabs;

private:
    void BuildScatterTable();
    void ScanQuadrants();
    std::vector<Position> scatter;
};

// The literal exchanges of a scan or scatter table: `count` times x = R() % span,
// y = R() % span, dx = R() % reach, dy = R() % reach, exchanging (x, y) with
// (x + dx, y + dy).
void ExchangePositions(std::vector<Position>& table, int count, int span, int reach);

}  // namespace kanvo::literal
