#include "engine/fill_widths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/geometry.h"

namespace kanvo {

namespace {

constexpr int kWindowReach = 49;  // a flood stays within 49 pixels of its seed

static_assert(kFloodCapacity == 2 * (2 * kWindowReach + 1) * (2 * kWindowReach + 1) + 2);

// Marks the 4-connected piece of pixels labelled `label`, unmarked and inside
// the window left..right x top..bottom, that holds the unmarked `seed`, run by run
// along the rows: visit(y, x0, x1) for each run.  Returns the piece's size.  The
// piece does not depend on the order of the walk, so the runs give the same
// pixels as a walk pixel by pixel.  `work` (kFloodCapacity entries) holds the
// starts of runs still to follow, as pixel indices.
template <typename Visit>
int Flood(std::uint8_t* mark, const std::uint16_t* labels, int label, int seed, int left,
          int top, int right, int bottom, std::uint32_t* work, Visit visit)
{
    // Both tests at once: one branch, not two.
    const auto open = [&](int p) { return (mark[p] == 0) & (labels[p] == label); };
    {
        // A piece of one pixel, common among small regions, needs no work list.
        const int x = seed & 255, y = seed >> 8;
        const bool grows = (x > left && open(seed - 1)) | (x < right && open(seed + 1)) |
                           (y > top && open(seed - 256)) | (y < bottom && open(seed + 256));
        if (!grows) {
            mark[seed] = 1;
            visit(y, x, x);
            return 1;
        }
    }
    int size = 0;
    int count = 0;
    work[count++] = static_cast<std::uint32_t>(seed);
    for (int i = 0; i < count; ++i) {
        const int p = static_cast<int>(work[i]);
        if (mark[p] != 0) {
            continue;  // reached by another run meanwhile
        }
        const int y = p >> 8, row = y << 8;
        int x0 = p & 255, x1 = x0;
        while (x0 > left && open(row + x0 - 1)) --x0;
        while (x1 < right && open(row + x1 + 1)) ++x1;
        std::memset(mark + row + x0, 1, static_cast<std::size_t>(x1 - x0 + 1));
        size += x1 - x0 + 1;
        visit(y, x0, x1);
        // One start for each run of open pixels next to this one, above and below.
        for (const int ny : {y - 1, y + 1}) {
            if (ny < top || ny > bottom) {
                continue;
            }
            const int nrow = ny << 8;
            bool inRun = false;
            for (int x = x0; x <= x1; ++x) {
                const bool o = open(nrow + x);
                work[count] = static_cast<std::uint32_t>(nrow + x);  // kept when a run starts
                count += o & !inRun;
                inRun = o;
            }
        }
    }
    return size;
}

}  // namespace

std::int32_t PieceStrokeWidth(int area)
{
    return area >= 100 ? static_cast<std::int32_t>(0.1 * std::sqrt(static_cast<double>(area))) : 1;
}

void AssignPieceWidths(const std::uint16_t* labels, std::uint8_t* width, std::uint8_t* visited,
                       std::uint8_t* filled, std::uint32_t* work)
{
    for (int y = 0; y < kCanvasSize; ++y) {
        const int top = std::max(0, y - kWindowReach), bottom = std::min(255, y + kWindowReach);
        for (int x = 0; x < kCanvasSize; ++x) {
            const int seed = y * kCanvasSize + x;
            if (filled[seed] != 0) {
                continue;
            }
            const int left = std::max(0, x - kWindowReach), right = std::min(255, x + kWindowReach);
            const int label = labels[seed];
            const int area = visited[seed] != 0
                                 ? 0
                                 : Flood(visited, labels, label, seed, left, top, right, bottom,
                                         work, [](int, int, int) {});
            const int w = PieceStrokeWidth(area);
            Flood(filled, labels, label, seed, left, top, right, bottom, work,
                  [width, w](int cy, int x0, int x1) {
                      std::uint8_t* row = width + (cy << 8);
                      if (w <= 2) {
                          std::memset(row + x0, w, static_cast<std::size_t>(x1 - x0 + 1));
                          return;
                      }
                      // Starts on the diagonals x + y = k w only.
                      int phase = (x0 + cy) % w;
                      for (int x = x0; x <= x1; ++x) {
                          row[x] = static_cast<std::uint8_t>(phase == 0 ? w : 0);
                          phase = phase + 1 == w ? 0 : phase + 1;
                      }
                  });
        }
    }
}

}  // namespace kanvo
