#include "engine/region_fill_stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/color.h"
#include "engine/fill_widths.h"
#include "engine/preparation_scratch.h"
#include "engine/random_stream.h"

namespace kanvo {

namespace {

constexpr int kDiagonals = 128;  // diagonals per 64 x 64 block, the last one empty
constexpr int kGroups = 16 * kDiagonals;

// The generator jumps over 0 to 128 draws.
constexpr std::array<LcgJump, kDiagonals + 1> kDiagonalJumps = [] {
    std::array<LcgJump, kDiagonals + 1> jumps{};
    for (int i = 0; i <= kDiagonals; ++i) {
        jumps[static_cast<std::size_t>(i)] = LcgJumpOf(static_cast<std::uint64_t>(i));
    }
    return jumps;
}();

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
// least 1: step n stands on pixel (px + floorX[n], py +
// floorY[n]), which is on the canvas exactly when both lie in 0 to 255, and a
// position with a negative floor truncates to one more than its floor.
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

}  // namespace

// A stroke whose draws are made and whose walk is still to come.
struct CRegionFillStage::PendingStroke {
    std::uint16_t pixel;      // start, y * 256 + x
    std::uint16_t direction;  // base * 1000 + k
    std::uint8_t limit;       // 20 to 39 steps
    std::uint8_t pull;        // start jitter, 0 or 1
};

// Working data of one preparation, on the worker's scratch memory.
struct CRegionFillStage::Scratch {
    std::uint16_t label[kCanvasPixels];
    // The labels again in a byte each when they fit (depth 8 at most): half the
    // cache room for the walks, which read them most.
    std::uint8_t smallLabel[kCanvasPixels];
    std::uint8_t width[kCanvasPixels];
    std::uint8_t visited[kCanvasPixels];
    std::uint8_t filled[kCanvasPixels];
    // The scan table: the pixel index (y * 256 + x) for each scan position.
    std::uint16_t scan[kCanvasPixels];
    // Stroke starts as (group << 16) | pixel, group = block * 128 + diagonal, in
    // scan order: first all of them, then grouped by box.
    std::uint32_t starts[kCanvasPixels];
    std::uint32_t startsByBox[kCanvasPixels];
    std::uint32_t work[kFloodCapacity];    // the flood work list, reused for every seed
    PendingStroke pending[kCanvasPixels];  // one box's strokes between drawing and walking
};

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

void StrokeAngleStep(int direction, double& dx, double& dy)
{
    dx = Directions().cos[direction];
    dy = Directions().sin[direction];
}

CRegionFillStage::CRegionFillStage(int depth, bool startJitter) : startJitter(startJitter), depth(depth)
{
    if (depth < 0 || depth > kMaxSubdivisionDepth) {
        throw ResultError(kInvalidArg,
                          "region fill stage: depth " + std::to_string(depth) + " outside 0 to " +
                              std::to_string(kMaxSubdivisionDepth));
    }
}

void CRegionFillStage::Build(const std::uint8_t* source, PreparationScratch& preparation)
{
    // A local copy of the worker's generator, written back at the end.
    Random random = ThreadRandom();
    Scratch* scratch = preparation.stageWork.Array<Scratch>(1);
    // The cells are written once, with their widths (AssignWidths).
    preparation.subdivider.Subdivide(source, depth, kUnitWeights, palette, nullptr, scratch->label);
    OrderBoxes(random);
    if (depth <= 8) {
        for (int p = 0; p < kCanvasPixels; ++p) {
            scratch->smallLabel[p] = static_cast<std::uint8_t>(scratch->label[p]);
        }
    }
    // Both flags start cleared, as the piece widths require.
    std::memset(scratch->visited, 0, sizeof scratch->visited);
    std::memset(scratch->filled, 0, sizeof scratch->filled);
    AssignWidths(*scratch);
    BuildScanTable(*scratch, random);
    EmitStrokes(*scratch, random);
    ThreadRandom() = random;
    preparedFlag.Publish();
}

void CRegionFillStage::OrderBoxes(Random& random)
{
    const int n = palette.Count();
    ColorBox* boxes = palette.Data();
    // Order 0 for the most pixels; equal counts keep palette order.
    std::vector<int> byCount(static_cast<std::size_t>(n));
    std::iota(byCount.begin(), byCount.end(), 0);
    std::stable_sort(byCount.begin(), byCount.end(), [boxes](int a, int b) { return boxes[a].count > boxes[b].count; });
    for (int r = 0; r < n; ++r) {
        boxes[byCount[static_cast<std::size_t>(r)]].order = r;
    }
    if (n < 2) {
        return;  // a single box has no neighbour to exchange with
    }
    for (int i = 0; i < n / 8 + 2; ++i) {
        const int a = random.Next() % (n - 1);
        const int b = a + random.Next() % 2;
        std::swap(boxes[a].order, boxes[b].order);
    }
}

void CRegionFillStage::AssignWidths(Scratch& s)
{
    AssignPieceWidths(s.label, s.width, s.visited, s.filled, s.work);
    for (int p = 0; p < kCanvasPixels; ++p) {
        cells[p] = PixelCell{s.label[p], s.width[p], s.visited[p], s.filled[p]};
    }
}

void CRegionFillStage::BuildScanTable(Scratch& s, Random& random)
{
    for (int i = 0; i < kCanvasPixels; ++i) {
        s.scan[i] = static_cast<std::uint16_t>(i);
    }
    ScrambleGrid(s.scan, 1000000, 253, 4, random);
    ScrambleGrid(s.scan, 10000, 241, 16, random);
}

void CRegionFillStage::EmitStrokes(Scratch& s, Random& random)
{
    // The stroke starts in the scan order of a box, block by block (block =
    // row * 4 + column), diagonal q by diagonal, t upwards; only their visiting
    // order changes from box to box, with the directions drawn.  Labels and
    // widths no longer change, so the starts of every box are known beforehand.
    const int boxes = palette.Count();
    std::vector<int> boxStart(static_cast<std::size_t>(boxes) + 1, 0);
    int count = 0;
    for (int block = 0; block < 16; ++block) {
        const int bx = 64 * (block % 4), by = 64 * (block / 4);
        for (int q = 0; q < kDiagonals - 1; ++q) {
            const std::uint32_t group = static_cast<std::uint32_t>(block * kDiagonals + q) << 16;
            for (int t = std::max(0, q - 63); t <= std::min(q, 63); ++t) {
                // Kept (without a branch) when a stroke starts at the pixel; the
                // per-box counts are taken in a second pass over the kept starts.
                const int p = s.scan[(by + t) * kCanvasSize + bx + q - t];
                s.starts[count] = group | static_cast<std::uint32_t>(p);
                count += s.width[p] != 0;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        ++boxStart[static_cast<std::size_t>(s.label[s.starts[i] & 0xFFFFu]) + 1];
    }
    std::partial_sum(boxStart.begin(), boxStart.end(), boxStart.begin());
    std::vector<int> next(boxStart.begin(), boxStart.end() - 1);
    for (int i = 0; i < count; ++i) {
        const int p = static_cast<int>(s.starts[i] & 0xFFFFu);
        s.startsByBox[next[s.label[p]]++] = s.starts[i];
    }

    std::vector<int> byOrder(static_cast<std::size_t>(boxes));
    for (int box = 0; box < boxes; ++box) {
        byOrder[static_cast<std::size_t>(palette.Data()[box].order)] = box;
    }
    strokes.Clear();
    strokes.Reserve(count);
    for (int r = 0; r < boxes; ++r) {
        const int box = byOrder[static_cast<std::size_t>(r)];
        EmitBoxStrokes(box, s, s.startsByBox + boxStart[box], boxStart[box + 1] - boxStart[box], random);
    }
}

void CRegionFillStage::EmitBoxStrokes(int box, Scratch& s, const std::uint32_t* starts, int count, Random& random)
{
    // Where each group (block, diagonal) of this box's starts begins.
    std::array<int, kGroups + 1> group{};
    for (int i = 0; i < count; ++i) {
        ++group[(starts[i] >> 16) + 1];
    }
    std::partial_sum(group.begin(), group.end(), group.begin());

    // The draws come first, in their order, for every stroke of the box; the walks,
    // which draw nothing, follow in a second loop that has no generator chain and
    // no unpredictable branch per step to wait for.
    PendingStroke* pending = s.pending;
    int pendingCount = 0;
    int base = 1;  // 3pi/4 for each box, until a stroke changes it
    const auto drawStroke = [&](int p) {
        if (random.Next() % 1000 == 0) {
            base = random.Next() % 2;
        }
        const int k = random.Next() % 1000;
        const int limit = random.Next() % 20 + 20;
        const int pull = startJitter ? random.Next() % 2 : 0;
        pending[pendingCount++] =
            PendingStroke{static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(base * 1000 + k),
                          static_cast<std::uint8_t>(limit), static_cast<std::uint8_t>(pull)};
    };

    // The draws that empty diagonals would have made are skipped in one jump.
    const auto skipDraws = [&random](int draws) {
        random.Seed(kDiagonalJumps[static_cast<std::size_t>(draws)].Apply(random.State()));
    };
    const int rowShift = random.Next() % 4;
    const int columnShift = random.Next() % 4;
    const int rowDirection = SignDraw(random);
    for (int bi = 0; bi < 4; ++bi) {
        const int row = ((rowDirection > 0 ? bi : 3 - bi) + rowShift) % 4;
        const int columnDirection = SignDraw(random);
        for (int bj = 0; bj < 4; ++bj) {
            const int column = ((columnDirection > 0 ? bj : 3 - bj) + columnShift) % 4;
            const int first = (row * 4 + column) * kDiagonals;
            const int diagonalDirection = SignDraw(random);
            if (group[first] == group[first + kDiagonals]) {
                skipDraws(kDiagonals);  // no start of this box in the block
                continue;
            }
            int skipped = 0;
            for (int qi = 0; qi < kDiagonals; ++qi) {
                const int g = first + (diagonalDirection > 0 ? qi : kDiagonals - 1 - qi);
                const int lo = group[g], hi = group[g + 1];
                if (lo == hi) {
                    ++skipped;
                    continue;
                }
                skipDraws(skipped);
                skipped = 0;
                // Along the diagonal with t rising (+1) or falling (-1).
                const int along = SignDraw(random);
                const int stop = along > 0 ? hi : lo - 1;
                for (int i = along > 0 ? lo : hi - 1; i != stop; i += along) {
                    drawStroke(static_cast<int>(starts[i] & 0xFFFFu));
                }
            }
            skipDraws(skipped);
        }
    }

    const DirectionTable& directions = Directions();
    for (int i = 0; i < pendingCount; ++i) {
        if (i + 4 < pendingCount) {
            // What a later walk reads first, fetched before this walk's end (a
            // mispredicted jump) can discard the request.
            const PendingStroke& later = pending[i + 4];
            __builtin_prefetch(directions.floorX[later.direction]);
            __builtin_prefetch(directions.floorY[later.direction]);
            // Steps 1 and 2 of the usual angles, kept inside the arrays.
            const int left = std::max(later.pixel - 1, 0);
            const int below = std::min(later.pixel + 254, kCanvasPixels - 1);
            if (depth <= 8) {
                __builtin_prefetch(s.smallLabel + left);
                __builtin_prefetch(s.smallLabel + below);
            } else {
                __builtin_prefetch(s.label + left);
                __builtin_prefetch(s.label + below);
            }
        }
        const PendingStroke& stroke = pending[i];
        const double dx = directions.cos[stroke.direction], dy = directions.sin[stroke.direction];
        const int px = stroke.pixel & 255, py = stroke.pixel >> 8;
        std::int32_t ex = 0, ey = 0;
        if (directions.byOffsets[stroke.direction]) {
            if (depth <= 8) {
                WalkByOffsets(s.smallLabel, box, px, py, directions.floorX[stroke.direction],
                              directions.floorY[stroke.direction], stroke.limit, ex, ey);
            } else {
                WalkByOffsets(s.label, box, px, py, directions.floorX[stroke.direction],
                              directions.floorY[stroke.direction], stroke.limit, ex, ey);
            }
        } else {
            WalkStroke(s.label, box, px, py, dx, dy, stroke.limit, ex, ey);
        }
        std::int32_t sx = px, sy = py;
        if (startJitter) {
            sx = static_cast<std::int32_t>(px - stroke.pull * dx);
            sy = static_cast<std::int32_t>(py - stroke.pull * dy);
        }
        strokes.Append(FillStroke{sx, sy, ex, ey, box, s.width[stroke.pixel]});
    }
}

bool CRegionFillStage::IsFinished() const { return IsPrepared() && stepsDone >= strokes.Count(); }

int CRegionFillStage::GetStepCount() const { return IsPrepared() ? strokes.Count() : kProvisionalSteps; }

void CRegionFillStage::DrawStep(ILine& line)
{
    const int step = TakeDrawStep(*this, stepsDone);
    if (step < 0) {
        return;
    }
    const int r = step;
    const FillStroke& stroke = strokes[r];
    const ColorBox& box = palette[stroke.box];
    DrawShiftedStroke(line, StrokeWidth(stroke.size), stroke.x0, stroke.y0, stroke.x1, stroke.y1,
                      WithAlpha(box.mean, kAlpha));
}

}  // namespace kanvo
