// The piece widths against the floods as they are described, pixel by pixel, on
// label maps made to reach every path of the fast form: single pixels, regions
// inside and across the tiles that are settled at once, winding regions, pieces
// wider than a frame, and the canvas's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "engine/fill_widths.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

using Labels = std::vector<std::uint16_t>;

struct Widths {
    std::vector<std::uint8_t> width = std::vector<std::uint8_t>(kCanvasPixels, 0);
    std::vector<std::uint8_t> visited = std::vector<std::uint8_t>(kCanvasPixels, 0);
    std::vector<std::uint8_t> filled = std::vector<std::uint8_t>(kCanvasPixels, 0);
};

// The two floods from every seed with a work list of (x, y) entries, one pixel at
// a time, as the region fill describes them.
Widths LiteralWidths(const Labels& labels)
{
    Widths out;
    std::vector<std::pair<int, int>> work;
    const auto flood = [&](int x, int y, bool measuring, int s) {
        const int label = labels[static_cast<std::size_t>(y * 256 + x)];
        std::vector<std::uint8_t>& flag = measuring ? out.visited : out.filled;
        work.assign(1, {x, y});
        int counted = 0;
        for (std::size_t i = 0; i < work.size(); ++i) {
            const auto [cx, cy] = work[i];
            if (std::abs(cx - x) >= 50 || std::abs(cy - y) >= 50 || cx < 0 || cx >= 256 || cy < 0 || cy >= 256) {
                continue;
            }
            const auto p = static_cast<std::size_t>(cy * 256 + cx);
            if (labels[p] != label || flag[p] != 0) {
                continue;
            }
            ++counted;
            flag[p] = 1;
            if (!measuring) {
                out.width[p] = static_cast<std::uint8_t>(s <= 2 || (cx + cy) % s == 0 ? s : 0);
            }
            work.insert(work.end(), {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}});
        }
        return counted;
    };
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            if (out.filled[static_cast<std::size_t>(y * 256 + x)] == 0) {
                const int area = flood(x, y, true, 0);
                flood(x, y, false, area >= 100 ? static_cast<int>(0.1 * std::sqrt(area)) : 1);
            }
        }
    }
    return out;
}

Labels MakeLabels(const std::function<int(int, int)>& labelAt)
{
    Labels labels(kCanvasPixels);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            labels[static_cast<std::size_t>(y * 256 + x)] = static_cast<std::uint16_t>(labelAt(x, y));
        }
    }
    return labels;
}

// In every tile of 12 rows by 32 columns: both edge columns, and a serpentine of
// bars joined alternately at their top and bottom, entered only from the left
// column.  Reaching its end from the tile's edge takes many sweeps.
int Serpentine(int x, int y)
{
    const int c = x % 32, r = y % 12;
    if (c == 0 || c == 31) return 1;
    if (r == 11 || c > 28) return 0;
    if (c % 2 == 0) return 1;
    return r == ((c - 1) / 2 % 2 == 0 ? 0 : 10) ? 1 : 0;
}

struct LabelCase {
    const char* name;
    std::function<int(int, int)> labelAt;
};

const std::vector<LabelCase>& Cases()
{
    static const std::vector<LabelCase> cases = {
        {"one label",
         [](int, int) {
             return 7;
         }},
        {"largest label values",
         [](int x, int y) {
             return (x * 7 + y) % 3 == 0 ? 65535 : 65534;
         }},
        {"checkerboard",
         [](int x, int y) {
             return (x + y) % 2;
         }},
        {"vertical lines",
         [](int x, int) {
             return x % 2;
         }},
        {"horizontal lines",
         [](int, int y) {
             return y % 2;
         }},
        {"two-pixel checks",
         [](int x, int y) {
             return (x / 2 + y / 2) % 2;
         }},
        {"grid",
         [](int x, int y) {
             return x % 3 == 0 || y % 3 == 0 ? 1 : 0;
         }},
        {"serpentines", Serpentine},
        // A wedge widening downwards: narrow runs first, then runs wider than 64.
        {"wedges",
         [](int x, int y) {
             return std::abs(x % 128 - 64) <= y % 128 ? 1 : 0;
         }},
        {"rings",
         [](int x, int y) {
             return static_cast<int>(std::hypot(x - 100, y - 140) / 9) % 3;
         }},
        {"noise of 2",
         [](int x, int y) {
             return test::FixtureHash(x, y, 4) % 2;
         }},
        {"noise of 3",
         [](int x, int y) {
             return test::FixtureHash(x, y, 5) % 3;
         }},
        {"noise of 64",
         [](int x, int y) {
             return test::FixtureHash(x, y, 3) % 64;
         }},
        // Blocks of 1 to 80 pixels a side with a little noise: pieces of every width.
        {"blocks",
         [](int x, int y) {
             const int bx = x / (1 + (y / 40) * 13), by = y / (1 + (x / 50) * 11);
             return test::FixtureHash(x, y, 9) % 23 == 0 ? 3 : (bx + 2 * by) % 3;
         }},
    };
    return cases;
}

TEST(FillWidthsTest, WidthsAndFlagsEqualTheLiteralFloods)
{
    for (const LabelCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Labels labels = MakeLabels(c.labelAt);
        const Widths expected = LiteralWidths(labels);

        Widths fast;
        std::fill(fast.width.begin(), fast.width.end(), 0xCC);
        std::vector<std::uint32_t> work(kFloodCapacity);  // exactly: overruns show under ASan
        AssignPieceWidths(labels.data(), fast.width.data(), fast.visited.data(), fast.filled.data(), work.data());
        for (int p = 0; p < kCanvasPixels; ++p) {
            const auto i = static_cast<std::size_t>(p);
            ASSERT_EQ(fast.width[i], expected.width[i]) << "width at (" << p % 256 << ", " << p / 256 << ")";
            ASSERT_EQ(fast.visited[i], expected.visited[i]) << "visited at " << p;
            ASSERT_EQ(fast.filled[i], expected.filled[i]) << "filled at " << p;
        }
    }
}

}  // namespace
}  // namespace kanvo
