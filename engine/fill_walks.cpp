#include "engine/fill_walks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geometry.h"

namespace kanvo {

namespace {

// The stroke directions: the base angle is pi/4 (index 0) or 3pi/4 (index 1) and
// the stroke angle the base plus (k x 0.001 - 0.5) x 0.5 for k = 0 to 999.  Their
// cosines and sines are computed once, by the same expressions as a stroke would.
// A box starts at 3pi/4, which is the same double as the changed base 1 x pi/2 +
// pi/4, so two bases cover every stroke.
static_assert(1 * (std::numbers::pi / 2) + std::numbers::pi / 4 == 2.356194490192345);
static_assert(0 * (std::numbers::pi / 2) + std::numbers::pi / 4 == 0.7853981633974483);
constexpr int kMaxStrokeSteps = 39;  // the longest length limit, 19 + 20

// Where the walk of a stroke angle stands after each step, relative to its start:
// x_n = px + dx + ... + dx (n additions) lies within 39 x 2^-45 of px + n dx on
// and around the canvas, so unless n dx comes within 1e-9 of a whole number,
// floor(x_n) = px + floor(n dx) for every start px, and the same for y.  Such an
// angle walks with whole numbers only; the others (a table check finds none among
// these angles, but it is made) walk as written.
struct DirectionTable {
    double cos[2 * 1000];  // index base * 1000 + k
    double sin[2 * 1000];
    std::int8_t floorX[2 * 1000][kMaxStrokeSteps + 1];  // floor(n dx), n = 0 to 39
    std::int8_t floorY[2 * 1000][kMaxStrokeSteps + 1];
    bool byOffsets[2 * 1000];
};

// floor(n v) for n = 0 to 39 into `out`; false when some n v lies too close to a
// whole number for the walk's rounding to be ruled out.
bool StepFloors(double v, std::int8_t* out)
{
    for (int n = 0; n <= kMaxStrokeSteps; ++n) {
        const double p = n * v;  // within 2^-48 of the exact product
        const double f = std::floor(p);
        if (n != 0 && (p - f < 1e-9 || p - f > 1.0 - 1e-9)) {
            return false;
        }
        out[n] = static_cast<std::int8_t>(f);
    }
    return true;
}

const DirectionTable& Directions()
{
    static const DirectionTable table = [] {
        DirectionTable t{};
        for (int base = 0; base < 2; ++base) {
            const double e = base * (std::numbers::pi / 2) + std::numbers::pi / 4;
            for (int k = 0; k < 1000; ++k) {
                const double theta = e + (k * 0.001 - 0.5) * 0.5;
                const int d = base * 1000 + k;
                t.cos[d] = std::cos(theta);
                t.sin[d] = std::sin(theta);
                t.byOffsets[d] = StepFloors(t.cos[d], t.floorX[d]) && StepFloors(t.sin[d], t.floorY[d]);
            }
        }
        return t;
    }();
    return table;
}

// The walk with whole numbers, from a start in the region and a limit of at
// least 1: step n stands on pixel (px + floorX[n], py + floorY[n]), which is on
// the canvas exactly when both lie in 0 to 255, and a position with a negative
// floor truncates to one more than its floor.
template <typename Label>
void WalkByOffsets(const Label* labels, int box, int px, int py, const std::int8_t* floorX, const std::int8_t* floorY,
                   int limit, std::int32_t& endX, std::int32_t& endY)
{
    // The start itself lies in the region (a stroke starts only there), so the
    // first test is that of step 1.
    int n = 1;
    for (;;) {
        const int x = px + floorX[n], y = py + floorY[n];
        if ((static_cast<unsigned>(x) | static_cast<unsigned>(y)) > 255u ||
            static_cast<int>(labels[y * 256 + x]) != box) {
            break;
        }
        if (++n == limit) {
            break;
        }
    }
    const int x = px + floorX[n], y = py + floorY[n];
    endX = x < 0 ? x + 1 : x;
    endY = y < 0 ? y + 1 : y;
}

// The record of a walked stroke, its start moved back by the pull.
FillStroke Record(const DirectionTable& t, const PendingStroke& stroke, int box, std::int32_t endX, std::int32_t endY)
{
    const int px = stroke.pixel & 255, py = stroke.pixel >> 8;
    return FillStroke{static_cast<std::int32_t>(px - stroke.pull * t.cos[stroke.direction]),
                      static_cast<std::int32_t>(py - stroke.pull * t.sin[stroke.direction]),
                      endX,
                      endY,
                      box,
                      stroke.size};
}

// How many walks ahead the reads of a walk are started.
constexpr int kReadAhead = 4;

// Starts the first reads of the walk of `later`: its offset rows, and steps 1 and
// 2 of the usual angles (left of and below its start, kept inside the array).
// Started before the walk at hand ends (a mispredicted jump), which could discard them.
template <typename Label>
inline void ReadAhead(const DirectionTable& t, const Label* labels, const PendingStroke& later)
{
#if defined(__GNUC__)
    __builtin_prefetch(t.floorX[later.direction]);
    __builtin_prefetch(t.floorY[later.direction]);
    __builtin_prefetch(labels + std::max(later.pixel - 1, 0));
    __builtin_prefetch(labels + std::min(later.pixel + 254, kCanvasPixels - 1));
#else
    (void)t;
    (void)labels;
    (void)later;
#endif
}

// The walks over labels of type Label by whole-pixel offsets; an angle without
// offsets walks as defined, over the 16-bit labels.
template <typename Label>
void WalkKernel(const Label* labels, const std::uint16_t* words, const PendingStroke* strokes, int count, int box,
                GrowableArray<FillStroke>& out)
{
    const DirectionTable& t = Directions();
    for (int i = 0; i < count; ++i) {
        if (i + kReadAhead < count) {
            ReadAhead(t, labels, strokes[i + kReadAhead]);
        }
        const PendingStroke& stroke = strokes[i];
        const int d = stroke.direction;
        const int px = stroke.pixel & 255, py = stroke.pixel >> 8;
        std::int32_t ex = 0, ey = 0;
        if (t.byOffsets[d]) {
            WalkByOffsets(labels, box, px, py, t.floorX[d], t.floorY[d], stroke.limit, ex, ey);
        } else {
            WalkStroke(words, box, px, py, t.cos[d], t.sin[d], stroke.limit, ex, ey);
        }
        out.Append(Record(t, stroke, box, ex, ey));
    }
}

void WalkWords(const std::uint16_t* words, const std::uint8_t*, const PendingStroke* strokes, int count, int box,
               GrowableArray<FillStroke>& out)
{
    WalkKernel(words, words, strokes, count, box, out);
}

void WalkBytes(const std::uint16_t* words, const std::uint8_t* bytes, const PendingStroke* strokes, int count, int box,
               GrowableArray<FillStroke>& out)
{
    WalkKernel(bytes, words, strokes, count, box, out);
}

}  // namespace

void StrokeAngleStep(int direction, double& dx, double& dy)
{
    dx = Directions().cos[direction];
    dy = Directions().sin[direction];
}

void WalkStrokeAngle(const std::uint16_t* labels, int box, int px, int py, int direction, int limit, std::int32_t& endX,
                     std::int32_t& endY)
{
    const DirectionTable& t = Directions();
    if (t.byOffsets[direction]) {
        WalkByOffsets(labels, box, px, py, t.floorX[direction], t.floorY[direction], limit, endX, endY);
    } else {
        WalkStroke(labels, box, px, py, t.cos[direction], t.sin[direction], limit, endX, endY);
    }
}

StrokeWalker::StrokeWalker(const std::uint16_t* labels, int depth, std::uint8_t* byteRoom)
    : labels(labels), byteLabels(nullptr), kernel(&WalkWords)
{
    if (depth <= 8) {
        for (int p = 0; p < kCanvasPixels; ++p) {
            byteRoom[p] = static_cast<std::uint8_t>(labels[p]);
        }
        byteLabels = byteRoom;
        kernel = &WalkBytes;
    }
}

void WalkStrokesPortable(const std::uint16_t* labels, const PendingStroke* strokes, int count, int box,
                         GrowableArray<FillStroke>& out)
{
    const DirectionTable& t = Directions();
    for (int i = 0; i < count; ++i) {
        const PendingStroke& stroke = strokes[i];
        std::int32_t ex = 0, ey = 0;
        WalkStrokeAngle(labels, box, stroke.pixel & 255, stroke.pixel >> 8, stroke.direction, stroke.limit, ex, ey);
        out.Append(Record(t, stroke, box, ex, ey));
    }
}

}  // namespace kanvo
