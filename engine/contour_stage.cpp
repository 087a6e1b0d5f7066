#include "engine/contour_stage.h"

#include <cmath>
#include <memory>
#include <utility>

#include "core/color.h"
#include "engine/preparation_scratch.h"

namespace kanvo {

CContourStage::CContourStage(int n) : n(n) {}

void CContourStage::Build(const std::uint8_t* source, PreparationScratch& scratch)
{
    Random& random = ThreadRandom();
    scratch.subdivider.Subdivide(source, n, kContourWeights, palette, cells.data());
    ScanContours(random);
    preparedFlag.Publish();
}

bool CContourStage::IsFinished() const { return IsPrepared() && stepsDone >= kRepeat * strokes.Count(); }

int CContourStage::GetStepCount() const { return kRepeat * strokesAppended.load(std::memory_order_acquire); }

void CContourStage::DrawStep(ILine& line)
{
    const int step = TakeDrawStep(*this, stepsDone);
    if (step < 0) {
        return;
    }
    const int r = step / kRepeat;
    const ContourStroke& s = strokes[r];
    DrawJitteredStroke(line, StrokeWidth(s.size), s.x0, s.y0, s.x1, s.y1,
                       WithAlpha(0, static_cast<std::uint32_t>(s.alpha)));
}

void CContourStage::ScanContours(Random& random)
{
    // Every walk starts from the left end of its pixel's run; finding it once per
    // pixel here, rather than by stepping left from each pixel, keeps the scan
    // linear in the number of pixels.
    const auto runStart = std::make_unique<std::uint8_t[]>(kCanvasPixels);
    for (int y = 0; y < kCanvasSize; ++y) {
        const PixelCell* row = &cells[y * kCanvasSize];
        std::uint8_t* starts = &runStart[y * kCanvasSize];
        starts[0] = 0;
        for (int x = 1; x < kCanvasSize; ++x) {
            starts[x] = row[x].label == row[x - 1].label ? starts[x - 1] : static_cast<std::uint8_t>(x);
        }
    }
    const int rs = random.Next() % 4;
    const int cs = random.Next() % 4;
    const int cd = SignDraw(random);
    const int rd = SignDraw(random);
    for (int bi = 0; bi < 4; ++bi) {
        const int i = rd > 0 ? bi : 3 - bi;
        const int by = 64 * ((i + rs) % 4);
        for (int bj = 0; bj < 4; ++bj) {
            const int j = cd > 0 ? bj : 3 - bj;
            const int bx = 64 * ((j + cs) % 4);
            // Anti-diagonals from the block's top-left corner outward, each from its
            // upper-right end to its lower-left end.
            for (int s = 0; s <= 126; ++s) {
                // t from the block's top or right edge to its left or bottom edge.
                for (int t = s < 64 ? 0 : s - 63; t <= (s < 64 ? s : 63); ++t) {
                    const int y = by + t;
                    const int x = runStart[y * kCanvasSize + bx + s - t];
                    if (!cells[y * kCanvasSize + x].visited) {  // most runs are walked already
                        TraceContour(x, y, random);
                    }
                }
            }
        }
    }
    ShuffleStrokes(random);
}

void CContourStage::TraceContour(int x, int y, Random& random)
{
    const int own = cells[y * kCanvasSize + x].label;
    TraceBoundary(cells.data(), x, y, n, [&](const BoundarySegment& segment) { EmitSegment(segment, own, random); });
}

void CContourStage::EmitSegment(const BoundarySegment& segment, int own, Random& random)
{
    const int sx = segment.sx, sy = segment.sy, ex = segment.ex, ey = segment.ey;
    const std::uint32_t a = palette[segment.foreign].mean, b = palette[own].mean;
    const int dR = static_cast<int>(RedOf(a)) - static_cast<int>(RedOf(b));
    const int dG = static_cast<int>(GreenOf(a)) - static_cast<int>(GreenOf(b));
    const int dB = static_cast<int>(BlueOf(a)) - static_cast<int>(BlueOf(b));
    const int distance = static_cast<int>(std::sqrt(static_cast<double>(dR * dR + dG * dG + dB * dB)));
    int alpha = distance / 16;
    alpha = alpha < 4 ? 4 : (alpha > 48 ? 48 : alpha);
    const int share = random.Next() % 20;
    // The segment grows backwards by share x 2 % of its length, then its end moves
    // forward by the same share of the grown length.
    const int x0 = static_cast<int>(sx - 0.02 * (share * (ex - sx)));
    const int y0 = static_cast<int>(sy - 0.02 * (share * (ey - sy)));
    const int x1 = static_cast<int>(ex + 0.02 * (share * (ex - x0)));
    const int y1 = static_cast<int>(ey + 0.02 * (share * (ey - y0)));
    strokes.Append(ContourStroke{x0, y0, x1, y1, alpha, own, 1});
    strokesAppended.store(strokes.Count(), std::memory_order_release);
}

void CContourStage::ShuffleStrokes(Random& random)
{
    const int count = strokes.Count();
    if (count <= 16) {
        return;
    }
    ContourStroke* records = strokes.Data();
    for (int i = 0; i < 1000; ++i) {
        const int a = random.Next() % (count - 15);
        const int b = a + random.Next() % 16;
        std::swap(records[a], records[b]);
    }
}

}  // namespace kanvo
