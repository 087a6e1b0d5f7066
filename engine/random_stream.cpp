#include "engine/random_stream.h"

#include <string>

#include "platform/result.h"

namespace kanvo {

namespace {

constexpr int kLanes = 16;    // exchanges computed side by side
constexpr int kChunk = 256;  // exchanges whose positions are computed ahead, small enough
                              // for the exchanges to overlap the next computation

// The positions of the next `n` exchanges (rounded up to whole lane groups), as
// first | second << 16; lane[l] holds the state after the first draw of exchange
// l of the group and moves on by one group.
template <std::uint32_t Span, std::uint32_t Reach>
inline void ExchangePositions(std::uint32_t* __restrict lane, std::uint32_t* __restrict out, int n)
{
    constexpr LcgJump kOne = LcgJumpOf(1);
    constexpr LcgJump kLaneJump = LcgJumpOf(4 * kLanes);
    for (int g = 0; g < n; g += kLanes) {
        for (int l = 0; l < kLanes; ++l) {
            const std::uint32_t s1 = lane[l];
            const std::uint32_t s2 = kOne.Apply(s1);
            const std::uint32_t s3 = kOne.Apply(s2);
            const std::uint32_t s4 = kOne.Apply(s3);
            const std::uint32_t column = DrawRemainder<Span>::Of(DrawValue(s1));
            const std::uint32_t row = DrawRemainder<Span>::Of(DrawValue(s2));
            const std::uint32_t dColumn = DrawValue(s3) & (Reach - 1);
            const std::uint32_t dRow = DrawValue(s4) & (Reach - 1);
            const std::uint32_t first = row * 256u + column;
            out[g + l] = first | ((first + dRow * 256u + dColumn) << 16);
            lane[l] = kLaneJump.Apply(s1);
        }
    }
}

using PositionKernel = void (*)(std::uint32_t*, std::uint32_t*, int);

template <std::uint32_t Span, std::uint32_t Reach>
void PositionsPortable(std::uint32_t* lane, std::uint32_t* out, int n)
{
    ExchangePositions<Span, Reach>(lane, out, n);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same loop compiled for 256-bit vectors with a 32-bit multiply, used when the
// processor has them.
template <std::uint32_t Span, std::uint32_t Reach>
__attribute__((target("avx2"))) void PositionsAvx2(std::uint32_t* lane, std::uint32_t* out, int n)
{
    ExchangePositions<Span, Reach>(lane, out, n);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

template <std::uint32_t Span, std::uint32_t Reach>
PositionKernel KernelFor()
{
    static_assert((Reach & (Reach - 1)) == 0 && Span + Reach - 1 <= 256);
    static_assert(DrawRemainder<Span>::ExactForAllDraws());
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (HasAvx2()) {
        return &PositionsAvx2<Span, Reach>;
    }
#endif
    return &PositionsPortable<Span, Reach>;
}

void ScrambleFast(std::uint16_t* grid, int count, PositionKernel kernel, Random& random)
{
    const std::uint32_t start = random.State();
    std::uint32_t lane[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        lane[l] = LcgJumpOf(4 * static_cast<std::uint64_t>(l) + 1).Apply(start);
    }
    alignas(64) std::uint32_t positions[kChunk];
    for (int done = 0; done < count;) {
        const int n = count - done < kChunk ? count - done : kChunk;
        kernel(lane, positions, n);
        // The exchanges themselves stay in order: later ones see earlier ones.
        for (int i = 0; i < n; ++i) {
            const std::uint32_t first = positions[i] & 0xFFFFu, second = positions[i] >> 16;
            const std::uint16_t t = grid[first];
            grid[first] = grid[second];
            grid[second] = t;
        }
        done += n;
    }
    random.Seed(LcgJumpOf(4 * static_cast<std::uint64_t>(count)).Apply(start));
}

}  // namespace

void ScrambleGrid(std::uint16_t* grid, int count, int span, int reach, Random& random)
{
    if (span < 1 || reach < 1 || (reach & (reach - 1)) != 0 || span + reach - 1 > 256) {
        throw ResultError(kInvalidArg, "grid exchanges: span " + std::to_string(span) +
                                           " and reach " + std::to_string(reach) +
                                           " do not keep every partner inside the grid");
    }
    if (count <= 0) {
        return;
    }
    PositionKernel kernel = nullptr;
    if (span == 253 && reach == 4) kernel = KernelFor<253, 4>();
    if (span == 241 && reach == 16) kernel = KernelFor<241, 16>();
    if (span == 249 && reach == 8) kernel = KernelFor<249, 8>();
    if (kernel != nullptr) {
        ScrambleFast(grid, count, kernel, random);
        return;
    }
    // Any other shape, one draw after the other.
    const std::uint32_t s = static_cast<std::uint32_t>(span), r = static_cast<std::uint32_t>(reach);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t column = static_cast<std::uint32_t>(random.Next()) % s;
        const std::uint32_t row = static_cast<std::uint32_t>(random.Next()) % s;
        const std::uint32_t dColumn = static_cast<std::uint32_t>(random.Next()) & (r - 1);
        const std::uint32_t dRow = static_cast<std::uint32_t>(random.Next()) & (r - 1);
        const std::uint32_t first = row * 256u + column, second = first + dRow * 256u + dColumn;
        const std::uint16_t t = grid[first];
        grid[first] = grid[second];
        grid[second] = t;
    }
}

}  // namespace kanvo
