#include "engine/color_subdivision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"
#include "core/record_blocks.h"
#include "engine/scratch_block.h"

namespace kanvo {

namespace {

// One distinct colour inside a box, packed: the colour (0x00RRGGBB) in bits 0-23,
// kPrimary, the colour's number in bits 25-40 and its pixel count in bits 41-57.
// A colour on a cutting plane is copied into both halves; the upper copy is the
// primary one, which follows the colour's path to its final box.
using Item = std::uint64_t;
constexpr Item kPrimary = Item{1} << 24;
constexpr int kIdShift = 25;
constexpr int kCountShift = 41;

constexpr std::uint32_t ColorOf(Item item) { return static_cast<std::uint32_t>(item) & 0xFFFFFFu; }
constexpr int IdOf(Item item) { return static_cast<int>((item >> kIdShift) & 0xFFFFu); }
constexpr std::uint32_t CountOf(Item item) { return static_cast<std::uint32_t>(item >> kCountShift); }

// The subdivider's arrays live in the reused record blocks: a new artwork's
// subdivider takes over the storage of the last one's instead of faulting in
// fresh pages.
template <typename T> using RecordVector = std::vector<T, RecordAllocator<T>>;

// The distinct colours of one source buffer: one item per colour, in colour
// order, and the number of each pixel's colour.
struct ColorTable {
    std::uint64_t generation = 0;       // changes whenever the table is collected anew
    RecordVector<std::uint8_t> source;  // the buffer they were taken from
    RecordVector<Item> items;
    RecordVector<std::uint16_t> colorOf;
};

// Sorts the pixels by colour (two stable passes over 12-bit digits of
// colour << 16 | pixel) and collects the distinct colours into `table`.
void CollectColors(const std::uint8_t* source, ColorTable& table, ScratchBlock& front, ScratchBlock& back)
{
    auto* a = front.Array<std::uint64_t>(kCanvasPixels);
    auto* b = back.Array<std::uint64_t>(kCanvasPixels);
    std::uint32_t low[4097] = {}, high[4097] = {};
    for (int p = 0; p < kCanvasPixels; ++p) {
        const std::uint8_t* px = source + 4 * p;
        const std::uint32_t key = PackColor(px[2], px[1], px[0]);
        a[p] = (static_cast<std::uint64_t>(key) << 16) | static_cast<std::uint64_t>(p);
        ++low[(key & 0xFFFu) + 1];
        ++high[(key >> 12) + 1];
    }
    for (int i = 0; i < 4096; ++i) {
        low[i + 1] += low[i];
        high[i + 1] += high[i];
    }
    for (int i = 0; i < kCanvasPixels; ++i) {
        b[low[(a[i] >> 16) & 0xFFFu]++] = a[i];
    }
    for (int i = 0; i < kCanvasPixels; ++i) {
        a[high[(b[i] >> 28) & 0xFFFu]++] = b[i];
    }
    // The buffer is recorded last: a failure halfway leaves a table that matches
    // no buffer.
    table.source.clear();
    ++table.generation;
    table.items.clear();
    table.items.reserve(kCanvasPixels);  // at most one colour a pixel
    table.colorOf.resize(kCanvasPixels);
    const auto close = [&table](std::uint64_t color, std::uint32_t count) {
        const auto id = static_cast<std::uint32_t>(table.items.size());
        table.items.push_back(color | kPrimary | (Item{id} << kIdShift) | (Item{count} << kCountShift));
    };
    std::uint64_t run = a[0] >> 16;
    std::uint32_t count = 0;
    for (int i = 0; i < kCanvasPixels; ++i) {
        const std::uint64_t key = a[i] >> 16;
        if (key != run) {
            close(run, count);
            run = key;
            count = 0;
        }
        ++count;
        table.colorOf[a[i] & 0xFFFFu] = static_cast<std::uint16_t>(table.items.size());
    }
    close(run, count);
    table.source.assign(source, source + kSourceBytes);
}

// Pixel count, sums and sums of squares per channel (index 0 blue, 1 green, 2
// red) of the pixels of a box.  No box holds a pixel twice, so 32 bits suffice:
// at most 65536 x 255^2 < 2^32.
struct BoxSums {
    std::uint32_t count;
    std::uint32_t sum[3];
    std::uint32_t squares[3];
};

BoxSums SumItems(const Item* items, std::size_t n)
{
    std::uint32_t c = 0, s0 = 0, s1 = 0, s2 = 0, q0 = 0, q1 = 0, q2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t k = CountOf(items[i]);
        const std::uint32_t color = ColorOf(items[i]);
        const std::uint32_t b = color & 0xFFu, g = (color >> 8) & 0xFFu, r = color >> 16;
        c += k;
        s0 += k * b;
        s1 += k * g;
        s2 += k * r;
        q0 += k * (b * b);
        q1 += k * (g * g);
        q2 += k * (r * r);
    }
    return BoxSums{c, {s0, s1, s2}, {q0, q1, q2}};
}

std::int32_t WeightedError(double weight, std::int64_t sumOfSquares)
{
    return static_cast<std::int32_t>(std::trunc(weight * static_cast<double>(sumOfSquares)));
}

// The box from its sums, with its truncated mean per channel.  The sum of squared
// deviations from the mean m is sum(v^2) - 2 m sum(v) + count m^2, exactly.
ColorBox MakeBox(const BoxSums& s, ChannelWeights weights, std::uint32_t mean[3])
{
    ColorBox box{};
    if (s.count == 0) {  // cannot happen: every half holds a pixel
        mean[0] = mean[1] = mean[2] = 0;
        return box;
    }
    std::int64_t error[3];
    for (int ch = 0; ch < 3; ++ch) {
        mean[ch] = s.sum[ch] / s.count;
        const std::int64_t m = mean[ch];
        error[ch] =
            static_cast<std::int64_t>(s.squares[ch]) - 2 * m * s.sum[ch] + static_cast<std::int64_t>(s.count) * m * m;
    }
    box.mean = PackColor(mean[2], mean[1], mean[0]);
    box.count = static_cast<std::int32_t>(s.count);
    box.redError = WeightedError(weights.red, error[2]);
    box.greenError = WeightedError(weights.green, error[1]);
    box.blueError = WeightedError(weights.blue, error[0]);
    return box;
}

// The boxes at the depth limit that a deeper subdivision would cut further: each
// one's number among the boxes of its depth and its colours.
struct Frontier {
    std::vector<int> number;
    std::vector<std::size_t> start;  // of each box's colours in `items`; one more at the end
    RecordVector<Item> items;
    void Clear()
    {
        number.clear();
        start.assign(1, 0);
        items.clear();
    }
};

class Subdivider {
public:
    Subdivider(int depth, ChannelWeights weights, ColorBox* leaves, std::uint16_t* labelOf, Frontier& frontier,
               ScratchBlock& sideBlock)
        : depth(depth), weights(weights), leaves(leaves), labelOf(labelOf), frontier(frontier), sideBlock(sideBlock)
    {
    }

    // The boxes below the box of depth d and number j whose `n` colours are in
    // `items`, with `spare` as room for halves.
    void Run(Item* items, Item* spare, std::size_t n, int d, int j) { Box(items, spare, 0, n, d, j); }

private:
    // The box of depth d and number j among the boxes of its depth (its path, lower
    // halves 0), holding items[begin, end); its halves go to `spare` in the same
    // range, which they share with no other box.
    void Box(Item* items, Item* spare, std::size_t begin, std::size_t end, int d, int j)
    {
        std::uint32_t mean[3];
        const ColorBox box = MakeBox(SumItems(items + begin, end - begin), weights, mean);
        if (d == depth || (box.redError == 0 && box.greenError == 0 && box.blueError == 0)) {
            // A leaf, or a box of one colour: each of its descendants holds the same
            // pixels, so all its leaves are this box and the last one is the label.
            const int first = j << (depth - d), count = 1 << (depth - d);
            for (int k = 0; k < count; ++k) {
                leaves[first + k] = box;
            }
            const std::uint16_t label = static_cast<std::uint16_t>(first + count - 1);
            for (std::size_t i = begin; i < end; ++i) {
                if ((items[i] & kPrimary) != 0) {
                    labelOf[IdOf(items[i])] = label;
                }
            }
            if (d == depth) {
                // Kept, so that a deeper subdivision can go on from here.
                frontier.number.push_back(j);
                frontier.items.insert(frontier.items.end(), items + begin, items + end);
                frontier.start.push_back(frontier.items.size());
            }
            return;
        }
        // Cut along the channel with the largest error (ties to red, then green).
        int ch = 0;
        if (box.redError >= box.greenError && box.redError >= box.blueError) {
            ch = 2;
        } else if (box.greenError >= box.blueError) {
            ch = 1;
        }
        const std::uint32_t cut = mean[ch];
        const int shift = 8 * ch;

        // [below | on the plane | above] into `spare`, written without a branch;
        // the colours on the plane also go to the side stack, from which the upper
        // half gets them back after the lower half has used the room.
        const std::size_t sideBase = sideCount;
        ReserveSide(sideBase + (end - begin));
        Item* onPlane = side + sideBase;
        std::size_t below = begin, above = end - 1, on = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const Item item = items[i];
            const std::uint32_t v = (static_cast<std::uint32_t>(item) >> shift) & 0xFFu;
            spare[below] = item;
            spare[above] = item;
            onPlane[on] = item;
            below += v < cut;
            above -= v > cut;
            on += v == cut;
        }
        // Lower half: the colours below and on the plane; the copies on the plane
        // are not primary there.
        for (std::size_t k = 0; k < on; ++k) {
            spare[below + k] = onPlane[k] & ~kPrimary;
        }
        sideCount = sideBase + on;
        Box(spare, items, begin, below + on, d + 1, 2 * j);
        // Upper half: the colours on the plane, as they were, and those above.
        std::memcpy(spare + below, side + sideBase, on * sizeof(Item));
        sideCount = sideBase;
        Box(spare, items, below, end, d + 1, 2 * j + 1);
    }

    // Room for `n` side items, keeping the pending ones.
    void ReserveSide(std::size_t n)
    {
        if (n > sideCapacity) {
            side = sideBlock.Array<Item>(n, sideCount);
            sideCapacity = n;
        }
    }

    int depth;
    ChannelWeights weights;
    ColorBox* leaves;
    std::uint16_t* labelOf;
    Frontier& frontier;
    ScratchBlock& sideBlock;
    // The colours on the plane of each pending upper half, as a stack.
    Item* side = nullptr;
    std::size_t sideCount = 0;
    std::size_t sideCapacity = 0;
};

// The last subdivision of a subdivider: its boxes and where to go on from.
struct SubdivisionState {
    std::uint64_t generation = 0;  // of the colour table it was made from; 0: none
    ChannelWeights weights{};
    int depth = 0;
    std::vector<ColorBox> leaves;         // the 2^depth boxes
    RecordVector<std::uint16_t> labelOf;  // each colour's box
    Frontier frontier;
    Frontier next;
};

// The working blocks of the sort and the cuts.
struct SubdivisionBlocks {
    ScratchBlock front;
    ScratchBlock back;
    ScratchBlock side;
};

// Carries the subdivision of `state` on to `depth` (at least its depth).  A box
// that stopped above the limit because it holds one colour fills its whole
// subtree, and its colours keep the last box of it; the boxes at the old limit
// are cut on as a subdivision from them would cut them.
void Deepen(SubdivisionState& state, int depth, std::size_t n, SubdivisionBlocks& blocks)
{
    const int more = depth - state.depth;
    if (more == 0) {
        return;
    }
    std::vector<ColorBox> leaves(static_cast<std::size_t>(1) << depth);
    for (std::size_t k = 0; k < state.leaves.size(); ++k) {
        for (std::size_t i = 0; i < (std::size_t{1} << more); ++i) {
            leaves[(k << more) + i] = state.leaves[k];
        }
    }
    const std::uint32_t ones = (1u << more) - 1u;
    for (std::size_t c = 0; c < n; ++c) {
        state.labelOf[c] = static_cast<std::uint16_t>((state.labelOf[c] << more) | ones);
    }
    Frontier& from = state.frontier;
    state.next.Clear();
    Subdivider subdivider(depth, state.weights, leaves.data(), state.labelOf.data(), state.next, blocks.side);
    std::size_t most = 0;
    for (std::size_t b = 0; b < from.number.size(); ++b) {
        most = std::max(most, from.start[b + 1] - from.start[b]);
    }
    Item* items = blocks.front.Array<Item>(most);
    Item* spare = blocks.back.Array<Item>(most);
    for (std::size_t b = 0; b < from.number.size(); ++b) {
        const std::size_t count = from.start[b + 1] - from.start[b];
        std::memcpy(items, from.items.data() + from.start[b], count * sizeof(Item));
        subdivider.Run(items, spare, count, state.depth, from.number[b]);
    }
    std::swap(state.frontier, state.next);
    state.leaves.swap(leaves);
    state.depth = depth;
}

}  // namespace

struct ColorSubdivider::State {
    ColorTable colors;
    SubdivisionState last;
    SubdivisionBlocks blocks;
};

ColorSubdivider::ColorSubdivider() : state(std::make_unique<State>()) {}

ColorSubdivider::~ColorSubdivider() = default;

SubdivisionReuse ColorSubdivider::Subdivide(const std::uint8_t* source, int depth, ChannelWeights weights,
                                            GrowableArray<ColorBox>& palette, PixelCell* cells, std::uint16_t* labels)
{
    if (depth < 0 || depth > kMaxSubdivisionDepth) {
        throw ResultError(kInvalidArg,
                          "colour subdivision: depth " + std::to_string(depth) + " outside 0 to " +
                              std::to_string(kMaxSubdivisionDepth));
    }
    ColorTable& colors = state->colors;
    SubdivisionState& last = state->last;
    SubdivisionBlocks& blocks = state->blocks;
    SubdivisionReuse reuse = SubdivisionReuse::kColors;
    if (colors.source.size() != static_cast<std::size_t>(kSourceBytes) ||
        std::memcmp(colors.source.data(), source, kSourceBytes) != 0) {
        CollectColors(source, colors, blocks.front, blocks.back);
        reuse = SubdivisionReuse::kNothing;
    }
    const std::size_t n = colors.items.size();
    const bool goesOn = last.generation == colors.generation && last.depth <= depth &&
        last.weights.red == weights.red && last.weights.green == weights.green && last.weights.blue == weights.blue;
    // Marked unusable while it changes: a failure halfway leaves nothing to go on from.
    last.generation = 0;
    if (goesOn) {
        Deepen(last, depth, n, blocks);
        reuse = SubdivisionReuse::kBoxes;
    } else {
        // From the whole colour cube.
        last.weights = weights;
        last.depth = depth;
        last.leaves.assign(static_cast<std::size_t>(1) << depth, ColorBox{});
        last.labelOf.resize(n);
        last.frontier.Clear();
        Item* items = blocks.front.Array<Item>(n);
        Item* spare = blocks.back.Array<Item>(n);
        std::memcpy(items, colors.items.data(), n * sizeof(Item));
        Subdivider(depth, weights, last.leaves.data(), last.labelOf.data(), last.frontier, blocks.side)
            .Run(items, spare, n, 0, 0);
    }
    last.generation = colors.generation;
    const std::vector<ColorBox>& leaves = last.leaves;
    const std::uint16_t* labelOf = last.labelOf.data();

    palette.Clear();
    palette.Reserve(static_cast<int>(leaves.size()));
    for (const ColorBox& box : leaves) {
        palette.Append(box);
    }
    if (cells != nullptr) {
        for (int p = 0; p < kCanvasPixels; ++p) {
            cells[p] = PixelCell{labelOf[colors.colorOf[p]], 1, 0, 0};
        }
    }
    if (labels != nullptr) {
        for (int p = 0; p < kCanvasPixels; ++p) {
            labels[p] = labelOf[colors.colorOf[p]];
        }
    }
    return reuse;
}

void Subdivide(const std::uint8_t* source, int depth, ChannelWeights weights, GrowableArray<ColorBox>& palette,
               PixelCell* cells, std::uint16_t* labels)
{
    ColorSubdivider().Subdivide(source, depth, weights, palette, cells, labels);
}

}  // namespace kanvo
