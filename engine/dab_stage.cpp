#include "engine/dab_stage.h"

#include <string>

#include "core/color.h"
#include "engine/preparation_scratch.h"
#include "engine/random_stream.h"

namespace kanvo {

CDabStage::CDabStage(int n) : n(n)
{
    if (n < 0 || n > kMaxSubdivisionDepth) {
        throw ResultError(kInvalidArg,
                          "dab stage: depth " + std::to_string(n) + " outside 0 to " +
                              std::to_string(kMaxSubdivisionDepth));
    }
}

void CDabStage::Build(const std::uint8_t* source, PreparationScratch& scratch)
{
    // A local copy of the worker's generator, written back at the end.
    Random random = ThreadRandom();
    // The scan needs only the labels, a compact copy of which stays in cache where
    // the cells do not.
    std::uint16_t* labels = scratch.stageWork.Array<std::uint16_t>(kCanvasPixels);
    // The cells are written once, as the scan leaves them (ScanQuadrants).
    scratch.subdivider.Subdivide(source, n, kUnitWeights, palette, nullptr, labels);
    // The scatter table belongs to this preparation alone: grid position
    // row * 256 + column -> pixel index y * 256 + x.
    std::uint16_t* table = scratch.stageTable.Array<std::uint16_t>(kCanvasPixels);
    BuildScatterTable(table, random);
    ScanQuadrants(table, labels, random);
    ThreadRandom() = random;
    preparedFlag.Publish();
}

void CDabStage::BuildScatterTable(std::uint16_t* table, Random& random)
{
    for (int i = 0; i < kCanvasPixels; ++i) {
        table[i] = static_cast<std::uint16_t>(i);
    }
    ScrambleGrid(table, 1000000, 253, 4, random);
    ScrambleGrid(table, 10000, 241, 16, random);
    ScrambleGrid(table, 100000, 249, 8, random);
}

void CDabStage::ScanQuadrants(const std::uint16_t* table, const std::uint16_t* labels, Random& random)
{
    dabs.Clear();
    dabs.Reserve(kSteps);
    // The scatter table is a permutation (it is only ever exchanged in), so each
    // pixel is met exactly once, and the subdivision has given every cell width 1:
    // each meeting makes a dab of width 1.
    const int rowShift = random.Next() % 2;
    const int columnShift = random.Next() % 2;
    const int rowDirection = SignDraw(random);
    for (int i = 0; i < 2; ++i) {
        const int qy = ((rowDirection > 0 ? i : 1 - i) + rowShift) % 2;
        const int columnDirection = SignDraw(random);
        for (int j = 0; j < 2; ++j) {
            const int qx = ((columnDirection > 0 ? j : 1 - j) + columnShift) % 2;
            const Rect quadrant{qx * 128, qy * 128, qx * 128 + 128, qy * 128 + 128};
            const std::uint16_t* grid = table + quadrant.top * kCanvasSize + quadrant.left;
            // Anti-diagonals d = row + column of the quadrant's grid, each run down-left
            // (e = +1) or up-right.
            const int sweep = SignDraw(random);
            for (int di = 0; di < 256; ++di) {
                const int d = sweep > 0 ? di : 255 - di;
                const int along = SignDraw(random);
                const int kLow = d > 127 ? d - 127 : 0, kHigh = d < 127 ? d : 127;
                const int kFirst = along > 0 ? kLow : kHigh;
                for (int ki = kLow; ki <= kHigh; ++ki) {
                    const int k = kFirst + (ki - kLow) * along;
                    const int p = grid[k * kCanvasSize + d - k];
                    const int x = p & 255, y = p >> 8;
                    dabs.Append(DabStroke{x, y, x - 1, y, labels[p], 1, quadrant.left, quadrant.top, quadrant.right,
                                          quadrant.bottom});
                }
            }
        }
    }
    for (int p = 0; p < kCanvasPixels; ++p) {
        cells[p] = PixelCell{labels[p], 0, 0, 0};  // every pixel has had its dab
    }
}

bool CDabStage::IsFinished() const { return IsPrepared() && stepsDone >= dabs.Count(); }

int CDabStage::GetStepCount() const { return IsPrepared() ? dabs.Count() : kSteps; }

Rect& CDabStage::GetBounds(Rect& out) const
{
    out = bounds;
    return out;
}

void CDabStage::DrawStep(ILine& line)
{
    const int step = TakeDrawStep(*this, stepsDone);
    if (step < 0) {
        return;
    }
    const int r = step;
    const DabStroke& dab = dabs[r];
    const ColorBox& box = palette[dab.label];
    bounds = Rect{dab.left, dab.top, dab.right, dab.bottom};
    DrawShiftedStroke(line, StrokeWidth(dab.size), dab.x0, dab.y0, dab.x1, dab.y1, WithAlpha(box.mean, kAlpha));
}

}  // namespace kanvo
