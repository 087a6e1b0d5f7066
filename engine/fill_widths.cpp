#include "engine/fill_widths.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/geometry.h"

namespace kanvo {

namespace {

// How it goes: the labels become bit planes of "same label as the neighbour";
// regions that fit in a small tile are done at once (their pieces all keep width
// 1); the single pixels among the rest are done a word at a time; the remaining
// pieces are flooded run by run over the bit planes, mostly within a frame of
// 64 columns, and pieces of 400 pixels or more get their widths painted.

constexpr int kWindowReach = 49;          // a flood stays within 49 pixels of its seed
constexpr int kWords = kCanvasSize / 64;  // 64-bit words in a row of pixel bits

// A flood reaches its seed's row and the 49 below (see PieceFlood).  Each pixel of
// that part of the window joins the work list at most twice, from the one run
// above and the one run below it that hold its column, and the seed once.
static_assert(kFloodCapacity >= 2 * (2 * kWindowReach + 1) * (kWindowReach + 1) + 1);

// Frames of 64 columns are read from the rows' bytes at any multiple of 8 columns.
static_assert(std::endian::native == std::endian::little);

using Row = std::uint64_t[kWords];  // bit x of a row: word x / 64, bit x % 64

constexpr std::uint64_t kAll = ~std::uint64_t{0};

// Bit i set when a[i] == b[i], for 64 labels.
inline std::uint64_t EqualBits(const std::uint16_t* a, const std::uint16_t* b)
{
#if defined(__SSE2__)
    const auto load = [](const std::uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i lo = _mm_cmpeq_epi16(load(a + 16 * i), load(b + 16 * i));
        const __m128i hi = _mm_cmpeq_epi16(load(a + 16 * i + 8), load(b + 16 * i + 8));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi))))
            << (16 * i);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
        bits |= static_cast<std::uint64_t>(a[i] == b[i]) << i;
    }
    return bits;
#endif
}

// across[y]: bit x when pixel x of row y has the label of pixel x - 1 (never for
// x = 0).  down[y]: bit x when it has the label of pixel x of row y + 1 (never in
// the last row).  With them a flood needs no label: a neighbour of a piece's
// pixel belongs to the piece's region exactly when the two labels are equal.
void CompareNeighbours(const std::uint16_t* labels, Row* across, Row* down)
{
    for (int y = 0; y < kCanvasSize; ++y) {
        const std::uint16_t* row = labels + y * kCanvasSize;
        for (int w = 0; w < kWords; ++w) {
            const int x = 64 * w;
            // Pixel 0 has no left neighbour: compare 1..63 with 0..62 and shift.
            across[y][w] = w == 0 ? EqualBits(row + 1, row) << 1 : EqualBits(row + x, row + x - 1);
            down[y][w] = y == kCanvasSize - 1 ? 0 : EqualBits(row + x, row + x + kCanvasSize);
        }
    }
}

// The bits of columns x0..x1 that fall in word w (x0 <= x1, and the span meets w).
inline std::uint64_t SpanBits(int w, int x0, int x1)
{
    const int lo = std::max(x0 - 64 * w, 0), hi = std::min(x1 - 64 * w, 63);
    return (kAll << lo) & (kAll >> (63 - hi));
}

// The 64 bits of row y from column 8 * byte on (byte at most 24).
inline std::uint64_t Frame(const Row* bits, int y, int byte)
{
    std::uint64_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(bits[y]) + byte, sizeof v);
    return v;
}

inline void StoreFrame(Row* bits, int y, int byte, std::uint64_t v)
{
    std::memcpy(reinterpret_cast<unsigned char*>(bits[y]) + byte, &v, sizeof v);
}

// One flood: the 4-connected piece of unmarked pixels labelled like the seed,
// within 49 pixels of it in both directions.  Every pixel before the seed in row
// order is marked already, so the piece lies in the seed's row and the 49 below,
// and the row above the seed's never adds a pixel (row -1 of `marked` is marked).
// A piece's runs are left in work[0..runs) as (row << 16) | (x0 << 8) | x1.
class PieceFlood {
public:
    PieceFlood(const Row* across, const Row* down, Row* marked, std::uint32_t* work)
        : across(across), down(down), marked(marked), work(work)
    {
    }

    // Marks the piece of the seed (x, y) and returns its size.
    int Run(int x, int y, int& runs)
    {
        const int area = RunInFrame(x, y, runs);
        return area >= 0 ? area : RunAnywhere(x, y, runs);
    }

private:
    // The flood within the 64 columns from c0 (a multiple of 8) around the seed,
    // one word per row: most pieces are narrow.  Gives up, with no mark left,
    // and returns -1 when a run reaches a frame edge that the window lies beyond.
    int RunInFrame(int seedX, int seedY, int& runs)
    {
        const int bottom = std::min(kCanvasSize - 1, seedY + kWindowReach);
        const int left = std::max(0, seedX - kWindowReach);
        const int right = std::min(kCanvasSize - 1, seedX + kWindowReach);
        const int c0 = std::clamp((seedX - 28) & ~7, 0, kCanvasSize - 64);
        const int byte = c0 >> 3;
        // The window's columns in the frame, and the frame's edges that it crosses.
        const std::uint64_t window = (kAll << std::max(left - c0, 0)) & (kAll >> std::max(c0 + 63 - right, 0));
        const std::uint64_t edges = (c0 > left ? 1 : 0) | (c0 + 63 < right ? kAll << 63 : 0);
        const std::uint64_t endStops = ~window;
        const std::uint64_t startStops = ~(window << 1);  // with frame column 0
        int size = 0;
        int count = 0;
        runs = 0;
        work[count++] = static_cast<std::uint32_t>(seedY << 8 | (seedX - c0));
        for (int i = 0; i < count; ++i) {
            const int y = static_cast<int>(work[i] >> 8), b = work[i] & 63;
            const std::uint64_t m = Frame(marked, y, byte);
            if ((m >> b & 1) != 0) {
                continue;  // reached by another run meanwhile
            }
            // The run around b: up to a change of label, a marked pixel or the window's edge.
            const std::uint64_t a = Frame(across, y, byte);
            const std::uint64_t ends = (~a | m | endStops) & (kAll << b << 1);
            const int x1 = ends == 0 ? 63 : std::countr_zero(ends) - 1;
            const int x0 = 63 - std::countl_zero((~a | m << 1 | startStops) & (kAll >> (63 - b)));
            const std::uint64_t run = (kAll << x0) & (kAll >> (63 - x1));
            if ((run & edges) != 0) {
                for (int k = 0; k < runs; ++k) {  // undo the marks
                    const int ry = static_cast<int>(work[k] >> 16);
                    const int r0 = static_cast<int>(work[k] >> 8 & 255) - c0;
                    const int r1 = static_cast<int>(work[k] & 255) - c0;
                    StoreFrame(marked, ry, byte, Frame(marked, ry, byte) & ~((kAll << r0) & (kAll >> (63 - r1))));
                }
                return -1;
            }
            StoreFrame(marked, y, byte, m | run);
            size += x1 - x0 + 1;
            // Entry i is read, and runs <= i: the record takes a finished entry's place.
            work[runs++] = static_cast<std::uint32_t>(y << 16 | (x0 + c0) << 8 | (x1 + c0));
            // One start for each run of joining pixels next to this one, above and below.
            Push(Frame(down, y - 1, byte) & ~Frame(marked, y - 1, byte) & run, y - 1, count);
            if (y < bottom) {
                Push(Frame(down, y, byte) & ~Frame(marked, y + 1, byte) & run, y + 1, count);
            }
        }
        return size;
    }

    // Appends the first pixel of every run of bits of `joining` (frame bits, row y).
    void Push(std::uint64_t joining, int y, int& count)
    {
        std::uint64_t starts = joining & ~(joining << 1);
        while (starts != 0) {
            work[count++] = static_cast<std::uint32_t>(y << 8 | std::countr_zero(starts));
            starts &= starts - 1;
        }
    }

    // The same flood over whole rows, for the pieces that leave the frame.
    int RunAnywhere(int seedX, int seedY, int& runs)
    {
        const int bottom = std::min(kCanvasSize - 1, seedY + kWindowReach);
        const int left = std::max(0, seedX - kWindowReach);
        const int right = std::min(kCanvasSize - 1, seedX + kWindowReach);
        int size = 0;
        int count = 0;
        runs = 0;
        work[count++] = static_cast<std::uint32_t>(seedY * kCanvasSize + seedX);
        for (int i = 0; i < count; ++i) {
            const int p = static_cast<int>(work[i]);
            const int y = p >> 8, x = p & 255;
            if ((marked[y][x >> 6] >> (x & 63) & 1) != 0) {
                continue;  // reached by another run meanwhile
            }
            const int x0 = std::max(left, RunStart(y, x)), x1 = std::min(right, RunEnd(y, x));
            const int w0 = x0 >> 6, w1 = x1 >> 6;
            for (int w = w0; w <= w1; ++w) {
                marked[y][w] |= SpanBits(w, x0, x1);
            }
            size += x1 - x0 + 1;
            work[runs++] = static_cast<std::uint32_t>(y << 16 | x0 << 8 | x1);
            Starts(down[y - 1], y - 1, w0, w1, x0, x1, count);
            if (y < bottom) {
                Starts(down[y], y + 1, w0, w1, x0, x1, count);
            }
        }
        return size;
    }

    // The first column of the run around the unmarked x in row y: where the label
    // changes or a marked pixel lies before.
    int RunStart(int y, int x) const
    {
        int w = x >> 6;
        const auto stops = [&](int v) {
            const std::uint64_t markedBefore = marked[y][v] << 1 | (v == 0 ? 1 : marked[y][v - 1] >> 63);
            return ~across[y][v] | markedBefore;
        };
        std::uint64_t found = stops(w) & (kAll >> (63 - (x & 63)));
        while (found == 0) {
            found = stops(--w);  // stops at column 0 at the latest
        }
        return 64 * w + 63 - std::countl_zero(found);
    }

    // The last column of the run around the unmarked x in row y.
    int RunEnd(int y, int x) const
    {
        int w = x >> 6;
        std::uint64_t found = (~across[y][w] | marked[y][w]) & (kAll << (x & 63) << 1);
        while (found == 0) {
            if (++w == kWords) {
                return kCanvasSize - 1;
            }
            found = ~across[y][w] | marked[y][w];
        }
        return 64 * w + std::countr_zero(found) - 1;
    }

    // Appends the first pixel of every run of unmarked pixels of row ny within
    // x0..x1 (words w0..w1) whose labels equal (`same`) those of the run's row.
    void Starts(const Row& same, int ny, int w0, int w1, int x0, int x1, int& count)
    {
        std::uint64_t before = 0;  // the previous word's last joining bit
        for (int w = w0; w <= w1; ++w) {
            const std::uint64_t joining = same[w] & ~marked[ny][w] & SpanBits(w, x0, x1);
            std::uint64_t starts = joining & ~(joining << 1 | before);
            before = joining >> 63;
            while (starts != 0) {
                work[count++] = static_cast<std::uint32_t>(ny * kCanvasSize + 64 * w + std::countr_zero(starts));
                starts &= starts - 1;
            }
        }
    }

    const Row* across;
    const Row* down;
    Row* marked;
    std::uint32_t* work;
};

// Pieces of fewer than 400 pixels keep width 1.  A connected region that lies
// within a tile of 12 rows by 32 columns holds at most 384 pixels, so each of its
// pieces, whatever the windows, gets width 1: such regions are marked done at
// once, and only the regions that cross a tile's edge are flooded.  A flood never
// leaves its region, so it meets the same unmarked pixels as without them.
constexpr int kTileRows = 12;
constexpr std::uint64_t kTileFirstColumns = 1 | std::uint64_t{1} << 32;  // two tiles a word
// Sweeps over a strip of tiles before giving up on it (a winding region): its
// regions are then simply flooded.
constexpr int kMaxSweeps = 4;

// The four words of a row of pixel bits side by side, for the tiles: each word
// is handled alone (two tiles a word), in two independent halves.
#if defined(__SSE2__)
struct Lanes {
    __m128i low, high;  // words 0 and 1, words 2 and 3

    static Lanes Load(const Row& row)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2))};
    }
    static Lanes Each(std::uint64_t word)
    {
        const __m128i v = _mm_set1_epi64x(static_cast<long long>(word));
        return {v, v};
    }
    static Lanes Of(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t w3)
    {
        return {_mm_set_epi64x(static_cast<long long>(w1), static_cast<long long>(w0)),
                _mm_set_epi64x(static_cast<long long>(w3), static_cast<long long>(w2))};
    }
    void OrNotInto(Row& row) const  // row |= ~this
    {
        const __m128i all = _mm_set1_epi32(-1);
        auto* p = reinterpret_cast<__m128i*>(row);
        _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), _mm_xor_si128(low, all)));
        _mm_storeu_si128(p + 1, _mm_or_si128(_mm_loadu_si128(p + 1), _mm_xor_si128(high, all)));
    }
    friend Lanes operator&(Lanes a, Lanes b) { return {_mm_and_si128(a.low, b.low), _mm_and_si128(a.high, b.high)}; }
    friend Lanes operator|(Lanes a, Lanes b) { return {_mm_or_si128(a.low, b.low), _mm_or_si128(a.high, b.high)}; }
    friend Lanes operator+(Lanes a, Lanes b) { return {_mm_add_epi64(a.low, b.low), _mm_add_epi64(a.high, b.high)}; }
    friend Lanes AndNot(Lanes a, Lanes b)  // ~a & b
    {
        return {_mm_andnot_si128(a.low, b.low), _mm_andnot_si128(a.high, b.high)};
    }
    template <int k> Lanes Up() const { return {_mm_slli_epi64(low, k), _mm_slli_epi64(high, k)}; }
    template <int k> Lanes Down() const { return {_mm_srli_epi64(low, k), _mm_srli_epi64(high, k)}; }
    bool Any() const
    {
        const __m128i zero = _mm_cmpeq_epi8(_mm_or_si128(low, high), _mm_setzero_si128());
        return _mm_movemask_epi8(zero) != 0xFFFF;
    }
};
#else
struct Lanes {
    std::uint64_t w[kWords];

    static Lanes Load(const Row& row) { return {{row[0], row[1], row[2], row[3]}}; }
    static Lanes Each(std::uint64_t word) { return {{word, word, word, word}}; }
    static Lanes Of(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2, std::uint64_t w3)
    {
        return {{w0, w1, w2, w3}};
    }
    void OrNotInto(Row& row) const
    {
        for (int i = 0; i < kWords; ++i) row[i] |= ~w[i];
    }
    template <typename Op> friend Lanes Apply(Lanes a, Lanes b, Op op)
    {
        return {{op(a.w[0], b.w[0]), op(a.w[1], b.w[1]), op(a.w[2], b.w[2]), op(a.w[3], b.w[3])}};
    }
    friend Lanes operator&(Lanes a, Lanes b) { return Apply(a, b, std::bit_and<>()); }
    friend Lanes operator|(Lanes a, Lanes b) { return Apply(a, b, std::bit_or<>()); }
    friend Lanes operator+(Lanes a, Lanes b) { return Apply(a, b, std::plus<>()); }
    friend Lanes AndNot(Lanes a, Lanes b)
    {
        return Apply(a, b, [](std::uint64_t x, std::uint64_t y) { return ~x & y; });
    }
    template <int k> Lanes Up() const { return {{w[0] << k, w[1] << k, w[2] << k, w[3] << k}}; }
    template <int k> Lanes Down() const { return {{w[0] >> k, w[1] >> k, w[2] >> k, w[3] >> k}}; }
    bool Any() const { return (w[0] | w[1] | w[2] | w[3]) != 0; }
};
#endif

// `reached` grown along the links within the row: bit x joins x - 1 when `links`
// bit x is set (never across a tile's edge).
inline Lanes FillAlong(Lanes reached, Lanes links)
{
    // Rightwards the carry of an addition runs along the links.
    const Lanes next = reached.Up<1>() & links;
    reached = reached | next | AndNot(links + next, links);
    // Leftwards in doubling steps: at most 31 columns within a tile.
    Lanes chain = links.Down<1>();  // bit x: x joins x + 1
    reached = reached | (reached.Down<1>() & chain);
    chain = chain & chain.Down<1>();
    reached = reached | (reached.Down<2>() & chain);
    chain = chain & chain.Down<2>();
    reached = reached | (reached.Down<4>() & chain);
    chain = chain & chain.Down<4>();
    reached = reached | (reached.Down<8>() & chain);
    chain = chain & chain.Down<8>();
    return reached | (reached.Down<16>() & chain);
}

// Marks the regions that lie within a tile, the tiles' rows starting at
// `first` + 12 k (cut short at the canvas's edges).
void MarkConfinedRegions(const Row* across, const Row* down, Row* marked, int first)
{
    const Lanes tileFirst = Lanes::Each(kTileFirstColumns);
    const Lanes tileLast = Lanes::Each(kTileFirstColumns << 31);
    for (int start = first; start < kCanvasSize; start += kTileRows) {
        const int top = std::max(start, 0);
        const int rows = std::min(start + kTileRows, kCanvasSize) - top;
        // The pixels joined to one outside their tile, and all joined to them.
        Lanes links[kTileRows], below[kTileRows], reached[kTileRows];
        for (int i = 0; i < rows; ++i) {
            const Row& a = across[top + i];
            const Lanes row = Lanes::Load(a);
            links[i] = AndNot(tileFirst, row);
            below[i] = Lanes::Load(down[top + i]);
            // Left: the first columns' own links; right: the next columns'.
            reached[i] =
                (row & tileFirst) | (row.Down<1>() & tileLast) | Lanes::Of(a[1] << 63, a[2] << 63, a[3] << 63, 0);
        }
        below[rows - 1] = Lanes::Each(0);
        reached[0] = reached[0] | Lanes::Load(down[top - 1]);  // row -1 is clear
        reached[rows - 1] = reached[rows - 1] | Lanes::Load(down[top + rows - 1]);
        // Down, then up and down again while either sweep adds a pixel.
        Lanes from = Lanes::Each(0);
        for (int i = 0; i < rows; ++i) {
            reached[i] = FillAlong(reached[i] | from, links[i]);
            from = reached[i] & below[i];
        }
        bool closed = false;
        for (int sweep = 0; sweep < kMaxSweeps && !closed; ++sweep) {
            bool grown = false;
            for (int i = rows - 2; i >= 0; --i) {
                const Lanes more = AndNot(reached[i], reached[i + 1] & below[i]);
                if (more.Any()) {
                    reached[i] = FillAlong(reached[i] | more, links[i]);
                    grown = true;
                }
            }
            if (!grown) {
                closed = true;
                break;
            }
            grown = false;
            for (int i = 1; i < rows; ++i) {
                const Lanes more = AndNot(reached[i], reached[i - 1] & below[i - 1]);
                if (more.Any()) {
                    reached[i] = FillAlong(reached[i] | more, links[i]);
                    grown = true;
                }
            }
            closed = !grown;
        }
        if (closed) {
            for (int i = 0; i < rows; ++i) {
                reached[i].OrNotInto(marked[top + i]);
            }
        }
    }
}

// Width pattern rows for s = 1 to 9: s everywhere for s <= 2, else s at every
// s-th entry from the first and 0 between.
constexpr int kPatternLength = kCanvasSize + 8;
constexpr auto kWidthPatterns = [] {
    std::array<std::array<std::uint8_t, kPatternLength>, 10> patterns{};
    for (int s = 1; s <= 9; ++s) {
        for (int k = 0; k < kPatternLength; ++k) {
            patterns[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(s <= 2 || k % s == 0 ? s : 0);
        }
    }
    return patterns;
}();

// Writes width s over the piece's runs: s everywhere for s <= 2, else s on the
// diagonals x + y = k s only and 0 beside them.  Runs are short: copies of 8
// bytes (the last one overlapping) instead of a library call per run.
void PaintRuns(std::uint8_t* width, const std::uint32_t* runs, int count, int s)
{
    const std::uint8_t* pattern = kWidthPatterns[static_cast<std::size_t>(s)].data();
    for (int i = 0; i < count; ++i) {
        const int y = static_cast<int>(runs[i] >> 16), x0 = runs[i] >> 8 & 255, x1 = runs[i] & 255;
        std::uint8_t* to = width + y * kCanvasSize + x0;
        const std::uint8_t* from = pattern + (x0 + y) % s;
        const int length = x1 - x0 + 1;
        if (length < 8) {
            for (int k = 0; k < length; ++k) {
                to[k] = from[k];
            }
            continue;
        }
        for (int k = 0; k < length - 8; k += 8) {
            std::memcpy(to + k, from + k, 8);
        }
        std::memcpy(to + length - 8, from + length - 8, 8);
    }
}

}  // namespace

std::int32_t PieceStrokeWidth(int area)
{
    return area >= 100 ? static_cast<std::int32_t>(0.1 * std::sqrt(static_cast<double>(area))) : 1;
}

void AssignPieceWidths(const std::uint16_t* labels, std::uint8_t* width, std::uint8_t* visited, std::uint8_t* filled,
                       std::uint32_t* work)
{
    // Both floods from a seed walk the same pixels: the visited and filled flags
    // start cleared and each seed's two floods set them over the same piece, so
    // they stay equal and one marking serves both.  Every pixel ends in a piece.
    // Row -1 of `marked` is set and row -1 of `down` clear: the row above a
    // flood's first row never adds a pixel, and needs no test.
    Row across[kCanvasSize];
    Row downRows[kCanvasSize + 1];
    Row markedRows[kCanvasSize + 1];
    std::memset(downRows[0], 0, sizeof downRows[0]);
    std::memset(markedRows[0], 0xFF, sizeof markedRows[0]);
    std::memset(markedRows[1], 0, sizeof markedRows - sizeof markedRows[0]);
    Row* down = downRows + 1;
    Row* marked = markedRows + 1;
    CompareNeighbours(labels, across, down);
    // A second tiling, half a tile lower, catches regions across the first's edges.
    MarkConfinedRegions(across, down, marked, 0);
    MarkConfinedRegions(across, down, marked, -kTileRows / 2);

    PieceFlood flood(across, down, marked, work);
    std::memset(width, 1, kCanvasPixels);  // the width of pieces below 400 pixels
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int w = 0; w < kWords; ++w) {
            for (;;) {
                const std::uint64_t free = ~marked[y][w];
                if (free == 0) {
                    break;
                }
                // Pixels left and above a seed are marked: an unmarked pixel whose
                // right and lower neighbours do not join is a piece of its own.
                const std::uint64_t nextWord = w == kWords - 1 ? 0 : across[y][w + 1] & ~marked[y][w + 1];
                const std::uint64_t joinsRight = (across[y][w] & ~marked[y][w]) >> 1 | nextWord << 63;
                const std::uint64_t joinsDown = y == kCanvasSize - 1 ? 0 : down[y][w] & ~marked[y + 1][w];
                const std::uint64_t grows = free & (joinsRight | joinsDown);
                if (grows == 0) {
                    marked[y][w] = kAll;
                    break;
                }
                // The single pixels before the first growing one, then its piece.
                const std::uint64_t first = grows & -grows;
                marked[y][w] |= free & (first - 1);
                int runs = 0;
                const int x = 64 * w + std::countr_zero(grows);
                const int s = PieceStrokeWidth(flood.Run(x, y, runs));
                if (s > 1) {
                    PaintRuns(width, work, runs, s);
                }
            }
        }
    }
    std::memset(visited, 1, kCanvasPixels);
    std::memset(filled, 1, kCanvasPixels);
}

}  // namespace kanvo
