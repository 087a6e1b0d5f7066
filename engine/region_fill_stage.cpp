#include "engine/region_fill_stage.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// The stroke starts of one box in scan order, as (group << 16) | pixel with
// group = block * 128 + diagonal, and where each group begins among them.
class BoxStarts {
public:
    BoxStarts(const std::uint32_t* starts, int count) : starts(starts)
    {
        for (int i = 0; i < count; ++i) {
            ++begin[(starts[i] >> 16) + 1];
        }
        std::partial_sum(begin.begin(), begin.end(), begin.begin());
    }

    bool BlockIsEmpty(int block) const { return begin[block * kDiagonals] == begin[(block + 1) * kDiagonals]; }
    // The starts of diagonal q of the block are those from First to Last (exclusive).
    int First(int block, int q) const { return begin[block * kDiagonals + q]; }
    int Last(int block, int q) const { return begin[block * kDiagonals + q + 1]; }
    int PixelAt(int i) const { return static_cast<int>(starts[i] & 0xFFFFu); }

private:
    const std::uint32_t* starts;
    std::array<int, kGroups + 1> begin{};
};

// The generator draws of the diagonals without a start of the box (each draws
// only its direction along it), gathered and made at once, by one jump of the
// generator, before the next draw that counts.
class SkippedDraws {
public:
    explicit SkippedDraws(Random& random) : random(random) {}
    void Add(int draws) { count += draws; }
    void Make()
    {
        random.Seed(kJumps[static_cast<std::size_t>(count)].Apply(random.State()));
        count = 0;
    }

private:
    // The jumps over 0 to 128 draws: the most one block's diagonals make.
    static constexpr std::array<LcgJump, kDiagonals + 1> kJumps = [] {
        std::array<LcgJump, kDiagonals + 1> jumps{};
        for (int i = 0; i <= kDiagonals; ++i) {
            jumps[static_cast<std::size_t>(i)] = LcgJumpOf(static_cast<std::uint64_t>(i));
        }
        return jumps;
    }();

    Random& random;
    int count = 0;
};

// Position i (0 to 3) of a visit in `direction` (+1 or -1), shifted round by `shift`.
int InOrder(int i, int direction, int shift) { return ((direction > 0 ? i : 3 - i) + shift) % 4; }

}  // namespace

// Working data of one preparation, on the worker's scratch memory.
struct CRegionFillStage::Scratch {
    std::uint16_t label[kCanvasPixels];
    std::uint8_t byteLabel[kCanvasPixels];  // room for the walker's labels of a byte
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
    // Both flags start cleared, as the piece widths require.
    std::memset(scratch->visited, 0, sizeof scratch->visited);
    std::memset(scratch->filled, 0, sizeof scratch->filled);
    AssignWidths(*scratch);
    BuildScanTable(*scratch, random);
    const StrokeWalker walker(scratch->label, depth, scratch->byteLabel);
    EmitStrokes(walker, *scratch, random);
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

void CRegionFillStage::EmitStrokes(const StrokeWalker& walker, Scratch& s, Random& random)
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
        EmitBoxStrokes(box, s.startsByBox + boxStart[box], boxStart[box + 1] - boxStart[box], walker, s, random);
    }
}

void CRegionFillStage::EmitBoxStrokes(int box, const std::uint32_t* boxStarts, int count, const StrokeWalker& walker,
                                      Scratch& s, Random& random)
{
    const BoxStarts starts(boxStarts, count);
    // The draws come first, in their order, for every stroke of the box; the walks,
    // which draw nothing, follow in one run that has no generator chain and no
    // unpredictable branch per step to wait for.
    int pendingCount = 0;
    int base = 1;  // 3pi/4 for each box, until a stroke changes it
    const auto drawStroke = [&](int pixel) {
        if (random.Next() % 1000 == 0) {
            base = random.Next() % 2;
        }
        const int k = random.Next() % 1000;
        const int limit = random.Next() % 20 + 20;
        const int pull = startJitter ? random.Next() % 2 : 0;
        s.pending[pendingCount++] =
            PendingStroke{static_cast<std::uint16_t>(pixel), static_cast<std::uint16_t>(base * 1000 + k),
                          static_cast<std::uint8_t>(limit), static_cast<std::uint8_t>(pull), s.width[pixel]};
    };

    // Blocks row by row and column by column, diagonal by diagonal, each run in a
    // drawn direction; the rows and columns also from a drawn shift.
    SkippedDraws skipped(random);
    const int rowShift = random.Next() % 4;
    const int columnShift = random.Next() % 4;
    const int rowDirection = SignDraw(random);
    for (int bi = 0; bi < 4; ++bi) {
        const int row = InOrder(bi, rowDirection, rowShift);
        const int columnDirection = SignDraw(random);
        for (int bj = 0; bj < 4; ++bj) {
            const int block = row * 4 + InOrder(bj, columnDirection, columnShift);
            const int diagonalDirection = SignDraw(random);
            if (starts.BlockIsEmpty(block)) {
                skipped.Add(kDiagonals);
            } else {
                for (int qi = 0; qi < kDiagonals; ++qi) {
                    const int q = diagonalDirection > 0 ? qi : kDiagonals - 1 - qi;
                    const int first = starts.First(block, q), last = starts.Last(block, q);
                    if (first == last) {
                        skipped.Add(1);
                        continue;
                    }
                    skipped.Make();
                    // Along the diagonal with t rising (+1) or falling (-1).
                    const int along = SignDraw(random);
                    const int stop = along > 0 ? last : first - 1;
                    for (int i = along > 0 ? first : last - 1; i != stop; i += along) {
                        drawStroke(starts.PixelAt(i));
                    }
                }
            }
            skipped.Make();
        }
    }

    walker.Walk(s.pending, pendingCount, box, strokes);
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
