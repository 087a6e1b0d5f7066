#include "raster/software_line.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "raster/band_threads.h"

namespace kanvo {

namespace {

// One side of the quad as an edge function, positive on the quad's inner side:
//     E(px, py) = ex * (py - ay) - ey * (px - ax)
// (ax, ay) is the side's first end point in (y, x) order, whichever way the quad runs
// along it, and (ex, ey) the side's vector in the quad's direction of travel.  So two
// quads sharing a side evaluate exactly opposite values on it, bit for bit.
struct Edge {
    double ax;
    double ay;
    double ex;
    double ey;
    double slope;  // ex / ey: where a row crosses the side, roughly
    bool topLeft;  // a pixel centre exactly on this side is covered

    // The part of E that is fixed along row py.
    double RowTerm(double py) const { return ex * (py - ay); }

    bool Covers(double rowTerm, int x) const
    {
        const double value = rowTerm - ey * (x - ax);
        return value > 0.0 || (value == 0.0 && topLeft);
    }
};

Edge MakeEdge(double x0, double y0, double x1, double y1)
{
    const bool forward = y0 < y1 || (y0 == y1 && x0 < x1);
    const double lowX = forward ? x0 : x1;
    const double lowY = forward ? y0 : y1;
    const double ex = forward ? x1 - x0 : x0 - x1;
    const double ey = forward ? y1 - y0 : y0 - y1;
    Edge edge{lowX, lowY, forward ? ex : -ex, forward ? ey : -ey, ey != 0.0 ? ex / ey : 0.0, false};
    // The inner side lies along the gradient (-ey, ex).  A left side has the interior
    // to its right (gradient x > 0); a top side is horizontal with the interior below
    // it, y growing downwards (gradient x = 0, y > 0).
    edge.topLeft = edge.ey < 0.0 || (edge.ey == 0.0 && edge.ex > 0.0);
    return edge;
}

// Clamps v to low..high in floating point, then truncates: safe for any v, also
// infinite or NaN (which gives low).
int ClampToIndex(double v, double low, double high)
{
    if (!(v >= low)) {
        v = low;
    }
    if (v > high) {
        v = high;
    }
    return static_cast<int>(v);
}

}  // namespace

// Rules of coverage:
// - Pixel (x, y) has its centre at the integer point (x, y) and is covered when that
//   centre lies inside the quad: strictly inside every side, or exactly on a side that
//   is a top or a left side of the quad (and inside the others).
// - The quad's corners are put in the order that makes every edge function positive
//   inside, so top and left mean the same for either direction of the line.  A side
//   shared by two quads is a top-left side of exactly one of them (their inner
//   gradients are opposite), so a centre on it is covered once, never twice or never.
// - Only centres inside the quad's bounding box and the surface are considered; the
//   box is clamped in floating point before it becomes integers, so any finite
//   coordinate is safe.  All arithmetic is in double precision, exact for the small
//   integer and half-integer coordinates that strokes use.
// - Along a row, each edge value is a monotone function of x, rounding included: a
//   side that E grows along (ey < 0) admits the texels from some column on, one that
//   E falls along (ey > 0) those up to some column, and a horizontal side all or none.
//   Each such column is found by testing that side alone, walking from where the row
//   crosses it (no walk where the side covers the run found so far at its end); the
//   row's covered run lies between the last of the first columns and the first of
//   the last ones.  This decides exactly what testing every texel against
//   every side would, for any coordinates, and costs a few tests a row.
// - A covered texel is blended once, by SourceOverBlend (exact 8-bit rounding).
namespace {

// Rows are shared between bands in blocks of 2^kBlockShift: band b of n takes
// the blocks whose index is b modulo n, so that strokes anywhere on the canvas
// spread over every band.
constexpr int kBlockShift = 5;

// Draws the rows of band `band` of `bands` (all rows with one band); returns the
// box of the texels it blended (empty when none were).
Rect RasterizeQuad(Surface& target, double x0, double y0, double x1, double y1, double w, std::uint32_t argb,
                   int band = 0, int bands = 1) noexcept
{
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(w) &&
          w > 0.0)) {
        return Rect{};
    }
    if ((argb >> 24) == 0) {
        return Rect{};  // alpha 0 leaves every texel as it is
    }
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);  // float inputs (times 8 at most): no overflow
    if (length == 0.0) {
        return Rect{};  // no direction, no normal
    }

    // Half the width along the unit normal.  Multiplying before dividing keeps the
    // offset exact whenever it is representable (a 3-4-5 direction, axis-aligned lines).
    const double ox = -dy * (w / 2.0) / length;
    const double oy = dx * (w / 2.0) / length;
    double vx[4] = {x0 + ox, x1 + ox, x1 - ox, x0 - ox};
    double vy[4] = {y0 + oy, y1 + oy, y1 - oy, y0 - oy};
    const double turn = (vx[1] - vx[0]) * (vy[3] - vy[0]) - (vy[1] - vy[0]) * (vx[3] - vx[0]);
    if (turn == 0.0) {
        return Rect{};  // the width vanished against the coordinates
    }
    if (turn < 0.0) {
        std::swap(vx[1], vx[3]);
        std::swap(vy[1], vy[3]);
    }
    const Edge edges[4] = {MakeEdge(vx[0], vy[0], vx[1], vy[1]), MakeEdge(vx[1], vy[1], vx[2], vy[2]),
                           MakeEdge(vx[2], vy[2], vx[3], vy[3]), MakeEdge(vx[3], vy[3], vx[0], vy[0])};

    const double left = std::max(std::ceil(*std::min_element(vx, vx + 4)), 0.0);
    const double right = std::min(std::floor(*std::max_element(vx, vx + 4)), target.GetWidth() - 1.0);
    const double top = std::max(std::ceil(*std::min_element(vy, vy + 4)), 0.0);
    const double bottom = std::min(std::floor(*std::max_element(vy, vy + 4)), target.GetHeight() - 1.0);
    if (!(left <= right && top <= bottom)) {
        return Rect{};
    }
    const int firstColumn = static_cast<int>(left);
    const int lastColumn = static_cast<int>(right);

    const SourceOverBlend blend(argb);
    Rect blended{lastColumn + 1, 0, firstColumn, 0};  // columns grow from empty; rows set once a run is met
    bool any = false;
    for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y) {
        if (bands > 1 && (y >> kBlockShift) % bands != band) {
            y = (((y >> kBlockShift) + 1) << kBlockShift) - 1;  // on to the next block
            continue;
        }
        const double py = y;
        int first = firstColumn;
        int last = lastColumn;
        for (const Edge& edge : edges) {
            const double rowTerm = edge.RowTerm(py);
            if (edge.ey == 0.0) {
                if (!edge.Covers(rowTerm, 0)) {
                    last = firstColumn - 1;  // a horizontal side shuts out the whole row
                }
                continue;
            }
            // A side that covers the run's end on its own side of the row covers the
            // whole run (its value is monotone along the row): nothing to find.
            if (edge.ey < 0.0 ? edge.Covers(rowTerm, first) : edge.Covers(rowTerm, last)) {
                continue;
            }
            // Start where the row crosses the side; then move to the exact column.
            const double crossing = edge.ax + (py - edge.ay) * edge.slope;
            int x = ClampToIndex(crossing, left, right);
            if (edge.ey < 0.0) {
                // Covered from some column on: find the first such column (or one past).
                while (x > firstColumn && edge.Covers(rowTerm, x - 1)) {
                    --x;
                }
                while (x <= lastColumn && !edge.Covers(rowTerm, x)) {
                    ++x;
                }
                first = std::max(first, x);
            } else {
                // Covered up to some column: find the last such column (or one before).
                while (x < lastColumn && edge.Covers(rowTerm, x + 1)) {
                    ++x;
                }
                while (x >= firstColumn && !edge.Covers(rowTerm, x)) {
                    --x;
                }
                last = std::min(last, x);
            }
        }
        if (first > last) continue;
        std::uint32_t* row = target.Pixels() + static_cast<std::ptrdiff_t>(y) * target.GetWidth();
        if (y < static_cast<int>(bottom)) {
            // A wide stroke on a large canvas blends rows a page apart, each new to
            // the cache: ask for the next row's run (about this one's) while this
            // one blends.
            const std::uint32_t* next = row + target.GetWidth();
            for (int x = first; x <= last + 15; x += 16) __builtin_prefetch(next + std::min(x, last), 1);
        }
        blend.ApplyToRun(row + first, last - first + 1);
        blended.left = std::min(blended.left, first);
        blended.right = std::max(blended.right, last + 1);
        if (!any) blended.top = y;
        blended.bottom = y + 1;
        any = true;
    }
    return any ? blended : Rect{};
}

// The texels of a `width` x `height` target whose centres can lie in the quad of
// the line (x0, y0)-(x1, y1) of width `w`: the box of its end points widened by
// half the width on every side, out to whole texels, clipped to the target.
Rect QuadBox(double x0, double y0, double x1, double y1, double w, int width, int height) noexcept
{
    const double half = w / 2.0;
    if (!(half > 0.0) || !std::isfinite(half) || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) ||
        !std::isfinite(y1)) {
        return Rect{};
    }
    // Clamped in floating point before it becomes integers.
    const double left = std::max(0.0, std::floor(std::min(x0, x1) - half));
    const double right = std::min(static_cast<double>(width), std::floor(std::max(x0, x1) + half) + 1.0);
    const double top = std::max(0.0, std::floor(std::min(y0, y1) - half));
    const double bottom = std::min(static_cast<double>(height), std::floor(std::max(y0, y1) + half) + 1.0);
    if (!(left < right && top < bottom)) {
        return Rect{};
    }
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

}  // namespace

Rect RasterizeLine(Surface& target, Vec2 p0, Vec2 p1, float width, std::uint32_t argb) noexcept
{
    return RasterizeQuad(target, p0.x, p0.y, p1.x, p1.y, width, argb);
}

HRESULT SoftwareLine::Begin()
{
    ++beginCount_;
    inBatch_ = true;
    return kOk;
}

HRESULT SoftwareLine::End()
{
    ++endCount_;
    inBatch_ = false;
    return kOk;
}

namespace {

// Strokes held for a batch are drawn in bands from this many texels on (some
// 50 us of blending, against the few microseconds of waking the band threads).
constexpr std::uint64_t kBandTexels = 128 * 1024;

}  // namespace

void SoftwareLine::DrawHeldBand(void* context, int band, int bands)
{
    SoftwareLine& self = *static_cast<SoftwareLine*>(context);
    for (const HeldStroke& s : self.held_) {
        RasterizeQuad(*self.target_, s.x0, s.y0, s.x1, s.y1, s.w, s.argb, band, bands);
    }
}

void SoftwareLine::DrawHeldStrokes() noexcept
{
    holding_ = false;
    if (held_.empty()) return;
    if (target_ != nullptr) {
        const int bands =
            static_cast<int>(std::min<std::uint64_t>(heldTexels_ / kBandTexels + 1, BandThreads::kMaxBands));
        try {
            BandThreads::Shared().Run(bands, &DrawHeldBand, this);
        } catch (const std::exception&) {
            DrawHeldBand(this, 0, 1);  // the threads failed before drawing: all here
        }
    }
    held_.clear();
    heldTexels_ = 0;
}

HRESULT SoftwareLine::SetWidth(float width)
{
    ++setWidthCount_;
    if (!std::isfinite(width) || width < 0.0f) {
        return kInvalidArg;
    }
    width_ = width;
    return kOk;
}

HRESULT SoftwareLine::Draw(const Vec2* points, std::uint32_t count, std::uint32_t argb)
{
    ++drawCount_;
    if (points == nullptr || count != 2) {
        return kInvalidArg;
    }
    if (target_ == nullptr) {
        return kFail;
    }
    // The work and the damage in texels of the unscaled target: the same for every
    // scale.
    work_ += StrokeWork(points[0], points[1], width_, unscaledWidth_, unscaledHeight_);
    // End points scaled about the centre of texel (0, 0): the scale x scale texels
    // at (x, y) x scale have their centres spread evenly over the unscaled texel
    // (x, y), whose centre is the point (x, y).  Exact in double precision.
    const double k = scale_;
    const double shift = (k - 1.0) / 2.0;
    const double x0 = points[0].x * k + shift;
    const double y0 = points[0].y * k + shift;
    const double x1 = points[1].x * k + shift;
    const double y1 = points[1].y * k + shift;
    const double w = static_cast<double>(width_) * k;
    // Out to whole unscaled texels.
    const auto addDamage = [this](const Rect& texels) {
        if (texels.left < texels.right && texels.top < texels.bottom) {
            damage_.Add(Rect{texels.left / scale_, texels.top / scale_, (texels.right + scale_ - 1) / scale_,
                             (texels.bottom + scale_ - 1) / scale_});
        }
    };
    if (holding_ && scale_ > 1 && (argb >> 24) != 0) {
        // Held for DrawHeldStrokes, which draws them in bands of rows on several
        // threads: each texel still takes the strokes one by one in their order.
        // The damage is known at once: the texels the stroke's quad can reach.
        if (held_.capacity() == 0) held_.reserve(kMaxHeld);
        held_.push_back(HeldStroke{x0, y0, x1, y1, w, argb});
        const Rect box = QuadBox(x0, y0, x1, y1, w, target_->GetWidth(), target_->GetHeight());
        addDamage(box);
        heldTexels_ +=
            static_cast<std::uint64_t>(box.right - box.left) * static_cast<std::uint64_t>(box.bottom - box.top);
        if (held_.size() == kMaxHeld) {
            DrawHeldStrokes();
            holding_ = true;
        }
        return kOk;
    }
    // Drawn now: the damage is the texels it blended.
    addDamage(RasterizeQuad(*target_, x0, y0, x1, y1, w, argb));
    return kOk;
}

void SoftwareLine::SetTarget(Surface* target, int scale)
{
    DrawHeldStrokes();  // on the target they were drawn for
    target_ = target;
    scale_ = std::clamp(scale, 1, kMaxScale);
    unscaledWidth_ = target != nullptr ? (target->GetWidth() + scale_ - 1) / scale_ : 0;
    unscaledHeight_ = target != nullptr ? (target->GetHeight() + scale_ - 1) / scale_ : 0;
    damage_ = target != nullptr ? TileDamage(unscaledWidth_, unscaledHeight_) : TileDamage();
}

TileDamage::TileDamage(int width, int height)
    : width(std::max(width, 0)), height(std::max(height, 0)), columns((this->width + kTileSize - 1) / kTileSize),
      rows((this->height + kTileSize - 1) / kTileSize),
      tiles(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0)
{
}

namespace {

bool Overlap(const Rect& a, const Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

Rect Bounds(const Rect& a, const Rect& b)
{
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// What drawing the screen area of `r` again costs, in texels: a bilinear filter
// reads each texel for a texel's width around it, so r reaches one texel more
// along each axis.  64 bits: the sizes come from the target's, up to 2^31 each.
std::int64_t DrawCost(const Rect& r)
{
    return (std::int64_t{r.right} - r.left + 1) * (std::int64_t{r.bottom} - r.top + 1);
}

// Whether `a` and `b` are better drawn as one rectangle: they overlap (kept
// rectangles never do), or their bounds cost no more than the two apart.
bool Join(const Rect& a, const Rect& b) { return Overlap(a, b) || DrawCost(Bounds(a, b)) <= DrawCost(a) + DrawCost(b); }

}  // namespace

void TileDamage::Add(const Rect& texels) noexcept
{
    Rect r{std::max(texels.left, 0), std::max(texels.top, 0), std::min(texels.right, width),
           std::min(texels.bottom, height)};
    if (r.left >= r.right || r.top >= r.bottom) return;
    if (coarse) {
        MarkTiles(r);
        return;
    }
    // Join r with every rectangle it should be joined with, again with the larger
    // bounds, until none is left: the kept rectangles stay disjoint.
    for (std::size_t i = 0; i < kept;) {
        if (Join(exact[i], r)) {
            r = Bounds(exact[i], r);
            exact[i] = exact[--kept];
            i = 0;
        } else {
            ++i;
        }
    }
    if (kept < kMaxRects) {
        exact[kept++] = r;
        return;
    }
    // Too many to keep: the tiles take over.
    coarse = true;
    for (std::size_t i = 0; i < kept; ++i) MarkTiles(exact[i]);
    kept = 0;
    MarkTiles(r);
}

void TileDamage::MarkTiles(const Rect& r) noexcept
{
    for (int row = r.top / kTileSize; row <= (r.bottom - 1) / kTileSize; ++row) {
        std::uint8_t* line = tiles.data() + static_cast<std::ptrdiff_t>(row) * columns;
        for (int column = r.left / kTileSize; column <= (r.right - 1) / kTileSize; ++column) {
            marked += line[column] == 0 ? 1 : 0;
            line[column] = 1;
        }
    }
}

void TileDamage::AddAll() noexcept { Add(Rect{0, 0, width, height}); }

void TileDamage::Clear() noexcept
{
    kept = 0;
    coarse = false;
    if (marked == 0) return;
    std::fill(tiles.begin(), tiles.end(), std::uint8_t{0});
    marked = 0;
}

std::vector<Rect> TileDamage::Rects() const
{
    if (!coarse) return std::vector<Rect>(exact.begin(), exact.begin() + static_cast<std::ptrdiff_t>(kept));
    std::vector<Rect> out;
    if (marked == 0) return out;
    std::vector<std::size_t> open;  // rectangles that end at the row above
    std::vector<std::size_t> next;
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* line = tiles.data() + static_cast<std::ptrdiff_t>(row) * columns;
        const int top = row * kTileSize;
        const int bottom = std::min(top + kTileSize, height);
        next.clear();
        for (int column = 0; column < columns;) {
            if (line[column] == 0) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && line[column] != 0) ++column;
            const int left = first * kTileSize;
            const int right = std::min(column * kTileSize, width);
            const auto same = std::find_if(open.begin(), open.end(),
                                           [&](std::size_t i) { return out[i].left == left && out[i].right == right; });
            if (same != open.end()) {
                out[*same].bottom = bottom;
                next.push_back(*same);
            } else {
                out.push_back(Rect{left, top, right, bottom});
                next.push_back(out.size() - 1);
            }
        }
        open.swap(next);
    }
    return out;
}

Rect StrokeBox(Vec2 p0, Vec2 p1, float lineWidth, int width, int height) noexcept
{
    return QuadBox(p0.x, p0.y, p1.x, p1.y, lineWidth, width, height);
}

// What setting up one stroke costs (its normal, edges and clipping), in texels.
constexpr std::uint64_t kStrokeSetupWork = 48;

std::uint64_t StrokeWork(Vec2 p0, Vec2 p1, float lineWidth, int width, int height) noexcept
{
    const double half = static_cast<double>(lineWidth) / 2.0;
    if (!(half > 0.0) || !std::isfinite(half) || !std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) ||
        !std::isfinite(p1.y)) {
        return 0;
    }
    const double left = std::max(0.0, std::min<double>(p0.x, p1.x) - half);
    const double right = std::min(static_cast<double>(width), std::max<double>(p0.x, p1.x) + half);
    const double top = std::max(0.0, std::min<double>(p0.y, p1.y) - half);
    const double bottom = std::min(static_cast<double>(height), std::max<double>(p0.y, p1.y) + half);
    if (!(left < right && top < bottom)) {
        return 0;
    }
    const double rows = std::ceil(bottom - top);
    return static_cast<std::uint64_t>(std::ceil(right - left) * rows + rows) + kStrokeSetupWork;
}

}  // namespace kanvo
