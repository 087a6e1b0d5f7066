/*
 * Builds the stroke lists of three stages from a 256 x 256 picture of four bytes per pixel. Each
 * Prepare first subdivides the colours, which fills the palette and labels the cells, then walks
 * the cells tile by tile along diagonals and appends strokes. Walking directions, tile offsets and
 * position tables come from one per-thread generator, so moving, skipping or merging a draw
 * changes what follows it. The cells also carry widths and flags from one step to the next.
 */
#include "tests/literal/literal_stages.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/color.h"
#include "core/random.h"
#include "tests/literal/literal_subdivision.h"

namespace kanvo::literal {

namespace {

int R() { return ThreadRandom().Next(); }
// An even draw gives -1 and an odd one 1, provided the generator returns no negative number.
int Sign() { return 2 * (R() % 2) - 1; }
std::int32_t Trunc(double v) { return static_cast<std::int32_t>(v); }

constexpr double kPi = 3.141592653589793;

}  // namespace

// Entries are only swapped, so a table that holds each position once keeps doing so. span + reach
// may be at most 257, or x + dx passes column 255: 253 and 4 end at 252 + 3 = 255.
void ExchangePositions(std::vector<Position>& table, int count, int span, int reach)
{
    for (int i = 0; i < count; ++i) {
        const int x = R() % span;
        const int y = R() % span;
        const int dx = R() % reach;
        const int dy = R() % reach;
        std::swap(table[y * 256 + x], table[(y + dy) * 256 + x + dx]);
    }
}

// ---- contour --------------------------------------------------------------

void LiteralContour::Prepare(const std::uint8_t* source)
{
    literal::Subdivide(source, n, kContourWeights, palette, cells.data());
    const int rs = R() % 4;
    const int cs = R() % 4;
    const int cd = Sign();
    const int rd = Sign();
    const auto emit = [&](const BoundarySegment& seg, int own) {
        const std::uint32_t a = palette[seg.foreign].mean, b = palette[own].mean;
        const int dR = static_cast<int>(RedOf(a)) - static_cast<int>(RedOf(b));
        const int dG = static_cast<int>(GreenOf(a)) - static_cast<int>(GreenOf(b));
        const int dB = static_cast<int>(BlueOf(a)) - static_cast<int>(BlueOf(b));
        const int distance = Trunc(std::sqrt(static_cast<double>(dR * dR + dG * dG + dB * dB)));
        // The largest distance, 441 between black and white, gives 27; anything below 80 ends up
        // as 4.
        int alpha = distance / 16;
        if (alpha < 4) alpha = 4;
        if (alpha > 48) alpha = 48;
        const int k = R() % 20;
        // k lengthens the segment at both ends, and the far end is computed from the already moved
        // x0: sx 100, ex 110 and k 10 give x0 = 98, then x1 = Trunc(110 + 0.02 * 120) = 112.
        const int x0 = Trunc(seg.sx - 0.02 * (k * (seg.ex - seg.sx)));
        const int y0 = Trunc(seg.sy - 0.02 * (k * (seg.ey - seg.sy)));
        const int x1 = Trunc(seg.ex + 0.02 * (k * (seg.ex - x0)));
        const int y1 = Trunc(seg.ey + 0.02 * (k * (seg.ey - y0)));
        strokes.Append(ContourStroke{x0, y0, x1, y1, alpha, own, 1});
    };
    for (int ii = 0; ii < 4; ++ii) {
        const int i = rd == 1 ? ii : 3 - ii;
        for (int jj = 0; jj < 4; ++jj) {
            const int j = cd == 1 ? jj : 3 - jj;
            // The offset rotates the tile order, so each tile is still visited once: rs = 3
            // walking forwards takes the rows at 192, 0, 64, 128.
            const int bx = 64 * ((j + cs) % 4), by = 64 * ((i + rs) % 4);
            for (int s = 0; s <= 126; ++s) {
                for (int t = 0; t <= s; ++t) {
                    if (s - t < 64 && t < 64) {
                        const int x = bx + s - t, y = by + t;
                        const int own = cells[y * 256 + x].label;
                        TraceBoundary(cells.data(), x, y, n, [&](const BoundarySegment& seg) { emit(seg, own); });
                    }
                }
            }
        }
    }
    const int count = strokes.Count();
    // Below 16 strokes count - 15 would not be a usable modulus. With 17 strokes a is 0 or 1 and b
    // at most 16, the last index.
    if (count > 16) {
        for (int i = 0; i < 1000; ++i) {
            const int a = R() % (count - 15);
            const int b = a + R() % 16;
            std::swap(strokes[a], strokes[b]);
        }
    }
}

// ---- region fill ----------------------------------------------------------

void LiteralRegionFill::Prepare(const std::uint8_t* source)
{
    literal::Subdivide(source, depth, kUnitWeights, palette, cells.data());
    OrderBoxes();
    AssignWidths();
    BuildScanTable();
    // The orders are a permutation of 0..count - 1, so each box is emitted exactly once.
    for (int r = 0; r < palette.Count(); ++r) {
        for (int box = 0; box < palette.Count(); ++box) {
            if (palette[box].order == r) {
                EmitBoxStrokes(box);
            }
        }
    }
}

// Ranks the boxes by falling pixel count, the lower index first on a tie: counts 5, 9, 5 get
// orders 1, 0, 2. The random swaps afterwards exchange whole ranks, so none is lost or doubled.
void LiteralRegionFill::OrderBoxes()
{
    const int size = palette.Count();
    for (int i = 0; i < size; ++i) {
        int order = 0;
        for (int j = 0; j < size; ++j) {
            if (palette[j].count > palette[i].count || (j < i && palette[j].count == palette[i].count)) {
                ++order;
            }
        }
        palette[i].order = order;
    }
    if (size < 2) {
        return;  // R() % 0 is undefined: one box has nothing to exchange
    }
    for (int i = 0; i < size / 8 + 2; ++i) {
        const int a = R() % (size - 1);
        const int b = a + R() % 2;
        std::swap(palette[a].order, palette[b].order);
    }
}

// Sets stroke widths by the size of the patch of equal label around a cell. Each patch is flooded
// twice, to count it and then to write the width; each pass has its own flag, so both cover the
// same cells. The subdivision must have cleared both flags.
void LiteralRegionFill::AssignWidths()
{
    struct Point {
        int x, y;
    };
    GrowableArray<Point> work;
    const auto flood = [&](int x, int y, int label, bool measuring, int s) {
        work.Clear();
        work.Append(Point{x, y});
        int counted = 0;
        // The list grows while it is walked. Cells are tested when taken out, not when added, so a
        // duplicate entry is merely skipped.
        for (int i = 0; i < work.Count(); ++i) {
            const int cx = work[i].x, cy = work[i].y;
            // A flood stays within 49 cells of its start, at most 99 x 99 = 9801 cells; a larger
            // patch is covered by several floods, each with its own width.
            if (std::abs(cx - x) >= 50 || std::abs(cy - y) >= 50 || cx < 0 || cx >= 256 || cy < 0 || cy >= 256) {
                continue;
            }
            PixelCell& cell = cells[cy * 256 + cx];
            if (cell.label != label || (measuring ? cell.visited : cell.filled) != 0) {
                continue;
            }
            ++counted;
            if (measuring) {
                cell.visited = 1;
            } else {
                // From 3 up, the width is kept only where cx + cy is a multiple of it; the other
                // cells get 0 and start no stroke.
                cell.width = s <= 2 ? s : ((cx + cy) % s == 0 ? s : 0);
                cell.filled = 1;
            }
            work.Append(Point{cx - 1, cy});
            work.Append(Point{cx + 1, cy});
            work.Append(Point{cx, cy - 1});
            work.Append(Point{cx, cy + 1});
        }
        return counted;
    };
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            if (cells[y * 256 + x].filled != 0) {
                continue;
            }
            const int label = cells[y * 256 + x].label;
            const int area = flood(x, y, label, true, 0);
            // 1000 cells give Trunc(3.16) = 3, and the largest flood gives 9.
            const int s = area >= 100 ? Trunc(0.1 * std::sqrt(static_cast<double>(area))) : 1;
            flood(x, y, label, false, s);
        }
    }
}

void LiteralRegionFill::BuildScanTable()
{
    // Starting from the identity makes the walk of each box meet each cell exactly once, however
    // the exchanges fall.
    scan.assign(65536, Position{0, 0});
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            scan[y * 256 + x] = Position{x, y};
        }
    }
    ExchangePositions(scan, 1000000, 253, 4);
    ExchangePositions(scan, 10000, 241, 16);
}

void LiteralRegionFill::EmitBoxStrokes(int box)
{
    double e = 2.356194490192345;
    const int rs = R() % 4;
    const int cs = R() % 4;
    const int rd = Sign();
    for (int ii = 0; ii < 4; ++ii) {
        const int i = rd == 1 ? ii : 3 - ii;
        const int cd = Sign();
        for (int jj = 0; jj < 4; ++jj) {
            const int j = cd == 1 ? jj : 3 - jj;
            const int bx = 64 * ((j + cs) % 4), by = 64 * ((i + rs) % 4);
            const int qd = Sign();
            // Diagonal 127 holds no cell, as 63 + 63 = 126, but it still takes its draw of td.
            for (int qq = 0; qq < 128; ++qq) {
                const int q = qd == 1 ? qq : 127 - qq;
                const int td = Sign();
                for (int tt = 0; tt <= q; ++tt) {
                    const int t = td == 1 ? tt : q - tt;
                    if (!(q - t < 64 && t < 64)) {
                        continue;
                    }
                    const Position start = scan[(by + t) * 256 + bx + q - t];
                    const int px = start.x, py = start.y;
                    const PixelCell& cell = cells[py * 256 + px];
                    if (cell.label != box || cell.width == 0) {
                        continue;
                    }
                    if (R() % 1000 == 0) {
                        e = (R() % 2) * kPi / 2 + kPi / 4;
                    }
                    const double theta = e + ((R() % 1000) * 0.001 - 0.5) * 0.5;
                    const int limit = R() % 20 + 20;
                    double X = px, Y = py;
                    int n = 0;
                    // The range tests come first because they guard the cell index. The start cell
                    // passes, so at least one step is taken. The walk ends at the first point
                    // outside the box or after limit steps, so Trunc(X) can be 256.
                    while (0 <= X && X < 256 && 0 <= Y && Y < 256 && cells[Trunc(Y) * 256 + Trunc(X)].label == box) {
                        n = n + 1;
                        X = X + std::cos(theta);
                        Y = Y + std::sin(theta);
                        if (n == limit) {
                            break;
                        }
                    }
                    int sx = px, sy = py;
                    if (startJitter) {
                        // This draw happens only with startJitter set, so the flag also shifts all
                        // later draws. Truncation keeps the start on the canvas: 0 - 0.7 gives 0
                        // and 255 + 0.7 gives 255.
                        const int k = R() % 2;
                        sx = Trunc(px - k * std::cos(theta));
                        sy = Trunc(py - k * std::sin(theta));
                    }
                    strokes.Append(FillStroke{sx, sy, Trunc(X), Trunc(Y), box, cell.width});
                }
            }
        }
    }
}

// ---- dab ------------------------------------------------------------------

void LiteralDab::Prepare(const std::uint8_t* source)
{
    literal::Subdivide(source, n, kUnitWeights, palette, cells.data());
    BuildScatterTable();
    ScanQuadrants();
}

// Works like the scan table with a third round; each round shuffles the result of the one before,
// so their order counts.
void LiteralDab::BuildScatterTable()
{
    scatter.assign(65536, Position{0, 0});
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            scatter[y * 256 + x] = Position{x, y};
        }
    }
    ExchangePositions(scatter, 1000000, 253, 4);
    ExchangePositions(scatter, 10000, 241, 16);
    ExchangePositions(scatter, 100000, 249, 8);
}

// Walks four quadrants of 128 x 128 by diagonals and appends a dab for each cell whose width is
// not 0. Diagonal 255 is empty, yet it takes its draw of e.
void LiteralDab::ScanQuadrants()
{
    const int s0 = R() % 2;
    const int s1 = R() % 2;
    const int u = Sign();
    for (int ii = 0; ii < 2; ++ii) {
        const int i = u == 1 ? ii : 1 - ii;
        const int qy = (i + s0) % 2;
        const int v = Sign();
        for (int jj = 0; jj < 2; ++jj) {
            const int j = v == 1 ? jj : 1 - jj;
            const int qx = (j + s1) % 2;
            const int w = Sign();
            for (int dd = 0; dd < 256; ++dd) {
                const int d = w == 1 ? dd : 255 - dd;
                const int e = Sign();
                for (int kk = 0; kk <= d; ++kk) {
                    const int k = e == 1 ? kk : d - kk;
                    const int m = d - k;
                    if (!(m < 128 && k < 128)) {
                        continue;
                    }
                    const Position at = scatter[(qy * 128 + k) * 256 + qx * 128 + m];
                    PixelCell& cell = cells[at.y * 256 + at.x];
                    if (cell.width != 0) {
                        // The last four values are the edges of the quadrant being walked; the
                        // cell comes from the table and can lie across them.
                        dabs.Append(DabStroke{at.x, at.y, at.x - 1, at.y, cell.label, cell.width, qx * 128, qy * 128,
                                              qx * 128 + 128, qy * 128 + 128});
                        cell.width = 0;
                    }
                }
            }
        }
    }
}

}  // namespace kanvo::literal
