// The contour sketch: the picture reduced to 2^n colour regions, whose boundaries
// are followed and drawn as chains of short, faint, overlapping black lines.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/growable_array.h"
#include "core/random.h"
#include "engine/color_subdivision.h"
#include "engine/stage_storage.h"
#include "engine/stroke_stage.h"

namespace kanvo {

struct ContourStroke {
    std::int32_t x0, y0, x1, y1;
    std::int32_t alpha;  // 4 to 48
    std::int32_t label;  // the region whose boundary was followed
    std::int32_t size;   // always 1
    friend bool operator==(const ContourStroke&, const ContourStroke&) = default;
};

// One traced boundary segment before its random extension: from the segment's
// start pixel to the pixel reached E moves later, with the last foreign label
// seen on the way.
struct BoundarySegment {
    int sx, sy, ex, ey;
    int foreign;
    friend bool operator==(const BoundarySegment&, const BoundarySegment&) = default;
};

// Follows the boundary of the region holding pixel (x, y) of `cells`, from the left
// end of its run, keeping the region on the walk's right-hand side, and marks the
// pixels it passes visited.  Every E moves (20 for n = 2, else 10) it calls
// emit(BoundarySegment); consecutive segments overlap, the next starting where the
// previous one had made M moves (10 for n = 2, else 5).  A walk that starts on a
// visited pixel yields nothing.
template <typename Emit> void TraceBoundary(PixelCell* cells, int x, int y, int n, Emit&& emit);

class CContourStage : public CStrokeStage, public StoredInRecordBlocks {
public:
    static constexpr int kRepeat = 2;

    explicit CContourStage(int n);

    bool IsPrepared() const override { return preparedFlag.IsSet(); }
    void DrawStep(ILine& line) override;
    bool IsFinished() const override;
    int GetStepCount() const override;
    int GetStepsDone() const override { return stepsDone; }

    // Read access to the prepared data (for tests and the plan tool; only after
    // IsPrepared).
    int Depth() const { return n; }
    const GrowableArray<ColorBox>& Palette() const { return palette; }
    const GrowableArray<ContourStroke>& Strokes() const { return strokes; }
    const PixelCell* Cells() const { return cells.data(); }

private:
    void Build(const std::uint8_t* source, PreparationScratch& scratch) override;
    void ScanContours(Random& random);
    void TraceContour(int x, int y, Random& random);
    void EmitSegment(const BoundarySegment& segment, int own, Random& random);
    void ShuffleStrokes(Random& random);

    PreparedFlag preparedFlag;
    int n;
    GrowableArray<ColorBox> palette;
    // Written whole by the subdivision before anything reads it, so not cleared here.
    std::array<PixelCell, kCanvasPixels> cells;
    GrowableArray<ContourStroke> strokes;
    // The stroke count as the worker publishes it while tracing, for GetStepCount.
    std::atomic<int> strokesAppended{0};
    std::int32_t stepsDone = 0;
};

template <typename Emit> void TraceBoundary(PixelCell* cells, int x, int y, int n, Emit&& emit)
{
    // Neighbour offsets by direction: 0 left, 1 up, 2 right, 3 down (y downwards).
    constexpr int kDirX[4] = {-1, 0, 1, 0};
    constexpr int kDirY[4] = {0, -1, 0, 1};
    const auto labelAt = [cells](int px, int py) {
        return cells[py * kCanvasSize + px].label;
    };

    const int own = labelAt(x, y);
    while (x > 0 && labelAt(x - 1, y) == own) {
        --x;
    }
    if (cells[y * kCanvasSize + x].visited) {
        return;
    }
    const int midAt = n == 2 ? 10 : 5;
    const int segmentEnd = n == 2 ? 20 : 10;
    int d = 0;
    bool haveFirst = false;
    int firstX = 0, firstY = 0, firstD = 0;
    int k = 0;
    int foreign = own;
    int sx = x, sy = y, midX = x, midY = y;
    for (;;) {
        cells[y * kCanvasSize + x].visited = 1;
        // Up to four tries, a left turn first.  After four failures position and
        // direction are unchanged.
        for (int tries = 0; tries < 4; ++tries) {
            const int nx = x + kDirX[d], ny = y + kDirY[d];
            if (nx >= 0 && nx < kCanvasSize && ny >= 0 && ny < kCanvasSize) {
                const int label = labelAt(nx, ny);
                if (label == own) {
                    x = nx;
                    y = ny;
                    d = (d + 3) % 4;
                    break;
                }
                foreign = label;
            }
            d = (d + 1) % 4;
        }
        if (!haveFirst) {
            haveFirst = true;
            firstX = x;
            firstY = y;
            firstD = d;
            continue;
        }
        if (x == firstX && y == firstY && d == firstD) {
            return;  // the boundary is closed
        }
        if (k == midAt) {
            midX = x;
            midY = y;
        }
        if (++k == segmentEnd) {
            emit(BoundarySegment{sx, sy, x, y, foreign});
            k = 0;
            sx = midX;
            sy = midY;
        }
    }
}

}  // namespace kanvo
