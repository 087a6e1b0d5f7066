// The stroke walks of the region fill: from a start in a region along one of the
// 2000 stroke angles to the first position that leaves the canvas or the region,
// or to the length limit.  The defining walk adds the direction step by step; the
// walker gives the same ends from tables of whole-pixel offsets, over labels of a
// byte where they fit, with the reads of later walks started ahead.
#pragma once

#include <cstdint>

#include "core/growable_array.h"

namespace kanvo {

// The end of a stroke walk from (px, py) in the direction (dx, dy) through the
// pixels labelled `box` (`labels`: 65536 labels, index y * 256 + x): the first
// position, by repeated addition of the direction, that leaves the canvas or the
// region, or the position after `limit` steps.  Positions are truncated toward zero.
template <typename Label>
void WalkStroke(const Label* labels, int box, int px, int py, double dx, double dy, int limit, std::int32_t& endX,
                std::int32_t& endY)
{
    double x = px, y = py;
    int n = 0;
    while (x >= 0.0 && x < 256.0 && y >= 0.0 && y < 256.0 &&
           static_cast<int>(labels[static_cast<int>(y) * 256 + static_cast<int>(x)]) == box) {
        ++n;
        x += dx;
        y += dy;
        if (n == limit) {
            break;
        }
    }
    endX = static_cast<std::int32_t>(x);
    endY = static_cast<std::int32_t>(y);
}

// The stroke angles: base pi/4 (direction 0 to 999) or 3pi/4 (1000 to 1999) plus
// (k x 0.001 - 0.5) x 0.5 for k = direction % 1000, as their cosine and sine.
void StrokeAngleStep(int direction, double& dx, double& dy);

// WalkStroke along stroke angle `direction` (0 to 1999) with a limit from 1 to 39,
// the form the stage uses, for a start that lies in the region (label `box`).
void WalkStrokeAngle(const std::uint16_t* labels, int box, int px, int py, int direction, int limit, std::int32_t& endX,
                     std::int32_t& endY);

// A stroke whose draws are made and whose walk is still to come.
struct PendingStroke {
    std::uint16_t pixel;      // start, y * 256 + x
    std::uint16_t direction;  // stroke angle, 0 to 1999
    std::uint8_t limit;       // 1 to 39 steps
    std::uint8_t pull;        // start jitter, 0 or 1
    std::uint8_t size;        // the width of the start pixel's cell
};

// A region fill stroke as it is drawn: the start moved back against the
// direction by the pull (truncated toward zero; a pull of 0 leaves it in place)
// and the walk's end.
struct FillStroke {
    std::int32_t x0, y0;  // start pixel
    std::int32_t x1, y1;  // end pixel
    std::int32_t box;     // palette index: the stroke takes the box's mean colour
    std::int32_t size;    // 1 to 9, the width of the start pixel's cell
    friend bool operator==(const FillStroke&, const FillStroke&) = default;
};

// The walks of runs of strokes over one label field, by a kernel chosen once for it.
class StrokeWalker {
public:
    // `labels`: the 65536 labels the walks read, all below 2^depth.  `byteRoom`:
    // 65536 bytes that receive the labels once more, a byte each, when they fit
    // (depth 8 at most): half the cache room for the walks, which read them most.
    // Both must outlive the walker.
    StrokeWalker(const std::uint16_t* labels, int depth, std::uint8_t* byteRoom);

    // Walks `count` strokes that all start in region `box`, in order, and
    // appends their records to `out`.
    void Walk(const PendingStroke* strokes, int count, int box, GrowableArray<FillStroke>& out) const
    {
        kernel(labels, byteLabels, strokes, count, box, out);
    }

private:
    using Kernel = void (*)(const std::uint16_t*, const std::uint8_t*, const PendingStroke*, int, int,
                            GrowableArray<FillStroke>&);

    const std::uint16_t* labels;
    const std::uint8_t* byteLabels;  // null unless the labels fit in a byte
    Kernel kernel;
};

// The same walks one by one through WalkStrokeAngle, without the byte labels or
// the reads ahead: the reference the walker must match exactly.
void WalkStrokesPortable(const std::uint16_t* labels, const PendingStroke* strokes, int count, int box,
                         GrowableArray<FillStroke>& out);

}  // namespace kanvo
