#include "engine/random_stream.h"

#include <cstring>
#include <string>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/result.h"

namespace kanvo {

namespace {

constexpr int kLanes = 16;   // exchanges computed side by side
constexpr int kChunk = 256;  // exchanges whose positions the portable form computes ahead
static_assert(kChunk % kLanes == 0);

// The two positions (row * 256 + column) of exchange `s1`, given the state after
// its first draw.
template <std::uint32_t Span, std::uint32_t Reach>
inline void PositionsOf(std::uint32_t s1, std::uint16_t& first, std::uint16_t& second)
{
    constexpr LcgJump kOne = LcgJumpOf(1);
    const std::uint32_t s2 = kOne.Apply(s1);
    const std::uint32_t s3 = kOne.Apply(s2);
    const std::uint32_t s4 = kOne.Apply(s3);
    const std::uint32_t column = DrawRemainder<Span>::Of(DrawValue(s1));
    const std::uint32_t row = DrawRemainder<Span>::Of(DrawValue(s2));
    const std::uint32_t dColumn = DrawValue(s3) & (Reach - 1);
    const std::uint32_t dRow = DrawValue(s4) & (Reach - 1);
    const std::uint32_t a = row * 256u + column;
    first = static_cast<std::uint16_t>(a);
    second = static_cast<std::uint16_t>(a + dRow * 256u + dColumn);
}

inline void Exchange(std::uint16_t* grid, std::uint32_t a, std::uint32_t b)
{
    const std::uint16_t t = grid[a];
    grid[a] = grid[b];
    grid[b] = t;
}

using ScrambleKernel = void (*)(std::uint16_t*, int, std::uint32_t);

// The exchanges from generator state `start`, positions computed a chunk ahead;
// lane[l] holds the state after the first draw of exchange l of the next group of
// kLanes, so that the lanes' arithmetic can vectorise with any instruction set.
template <std::uint32_t Span, std::uint32_t Reach>
void ScramblePortable(std::uint16_t* grid, int count, std::uint32_t start)
{
    constexpr LcgJump kLaneJump = LcgJumpOf(4 * kLanes);
    std::uint32_t lane[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        lane[l] = LcgJumpOf(4 * static_cast<std::uint64_t>(l) + 1).Apply(start);
    }
    std::uint16_t first[kChunk], second[kChunk];
    for (int done = 0; done < count;) {
        const int n = count - done < kChunk ? count - done : kChunk;
        for (int g = 0; g < n; g += kLanes) {
            for (int l = 0; l < kLanes; ++l) {
                PositionsOf<Span, Reach>(lane[l], first[g + l], second[g + l]);
                lane[l] = kLaneJump.Apply(lane[l]);
            }
        }
        // The exchanges themselves stay in order: later ones see earlier ones.
        for (int i = 0; i < n; ++i) {
            Exchange(grid, first[i], second[i]);
        }
        done += n;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// The generator state split into 16-bit halves, 16 lanes to a vector: 16-bit
// multiplies are far cheaper than 32-bit ones on many processors.
struct SplitState {
    __m256i high;
    __m256i low;
};

// The states one jump s -> A s + C (A = Mul, C = Add) on from `s`.  With
// s = H 2^16 + L, A s + C = A_lo L + C_lo + 2^16 (A_lo H + A_hi L + C_hi)
// (mod 2^32); the high half of A_lo L and the carry out of the low half's
// addition go to the high half.
template <std::uint32_t Mul, std::uint32_t Add>
__attribute__((target("avx2"))) inline SplitState JumpSplit(SplitState s)
{
    const __m256i mulLow = _mm256_set1_epi16(static_cast<short>(Mul & 0xFFFFu));
    const __m256i mulHigh = _mm256_set1_epi16(static_cast<short>(Mul >> 16));
    const __m256i addLow = _mm256_set1_epi16(static_cast<short>(Add & 0xFFFFu));
    // C_hi + 1 with the comparison's -1 below when no carry occurs.
    const __m256i addHigh = _mm256_set1_epi16(static_cast<short>(((Add >> 16) + 1u) & 0xFFFFu));
    const __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(s.low, mulLow), addLow);
    const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_max_epu16(low, addLow), low);
    __m256i high = _mm256_add_epi16(_mm256_mulhi_epu16(s.low, mulLow),
                                    _mm256_mullo_epi16(s.high, mulLow));
    high = _mm256_add_epi16(high, _mm256_mullo_epi16(s.low, mulHigh));
    high = _mm256_add_epi16(_mm256_add_epi16(high, addHigh), noCarry);
    return SplitState{high, low};
}

// v % D for the drawn values of the high halves, as in DrawRemainder.
template <std::uint32_t D>
__attribute__((target("avx2"))) inline __m256i RemainderSplit(__m256i high)
{
    const __m256i v = _mm256_and_si256(high, _mm256_set1_epi16(0x7FFF));
    static_assert(DrawRemainder<D>::kMagic < 65536 && DrawRemainder<D>::kShift == 23);
    const __m256i q = _mm256_srli_epi16(
        _mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(DrawRemainder<D>::kMagic))), 7);
    return _mm256_sub_epi16(v, _mm256_mullo_epi16(q, _mm256_set1_epi16(static_cast<short>(D))));
}

// The positions of 16 exchanges whose states after their first draw are `s1`.
template <std::uint32_t Span, std::uint32_t Reach>
__attribute__((target("avx2"))) inline void PositionsSplit(SplitState s1, std::uint32_t* out)
{
    constexpr LcgJump k1 = LcgJumpOf(1), k2 = LcgJumpOf(2), k3 = LcgJumpOf(3);
    const __m256i h2 = JumpSplit<k1.mul, k1.add>(s1).high;
    const __m256i h3 = JumpSplit<k2.mul, k2.add>(s1).high;
    const __m256i h4 = JumpSplit<k3.mul, k3.add>(s1).high;
    const __m256i column = RemainderSplit<Span>(s1.high);
    const __m256i row = RemainderSplit<Span>(h2);
    const __m256i reach = _mm256_set1_epi16(static_cast<short>(Reach - 1));
    const __m256i dColumn = _mm256_and_si256(h3, reach);
    const __m256i dRow = _mm256_and_si256(h4, reach);
    const __m256i a = _mm256_or_si256(_mm256_slli_epi16(row, 8), column);
    const __m256i b = _mm256_add_epi16(a, _mm256_or_si256(_mm256_slli_epi16(dRow, 8), dColumn));
    // As first | second << 16, in exchange order: the 64-bit quarters are put in
    // the order 0, 2, 1, 3 so that each 128-bit half interleaves 8 exchanges.
    const __m256i aq = _mm256_permute4x64_epi64(a, 0xD8), bq = _mm256_permute4x64_epi64(b, 0xD8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi16(aq, bq));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_unpackhi_epi16(aq, bq));
}

// The exchanges with the positions of the next 16 computed while the current 16
// are made: the vector work and the table accesses overlap.
template <std::uint32_t Span, std::uint32_t Reach>
__attribute__((target("avx2"))) void ScrambleAvx2(std::uint16_t* grid, int count,
                                                  std::uint32_t start)
{
    constexpr LcgJump kGroupJump = LcgJumpOf(4 * kLanes);
    alignas(32) std::uint16_t high[kLanes], low[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        const std::uint32_t s = LcgJumpOf(4 * static_cast<std::uint64_t>(l) + 1).Apply(start);
        high[l] = static_cast<std::uint16_t>(s >> 16);
        low[l] = static_cast<std::uint16_t>(s);
    }
    SplitState s1{_mm256_load_si256(reinterpret_cast<const __m256i*>(high)),
                  _mm256_load_si256(reinterpret_cast<const __m256i*>(low))};
    // Both positions of an exchange in one word: the exchange loop is bound by its
    // loads and stores, so it makes as few as it can.
    alignas(32) std::uint32_t positions[2][kLanes];
    PositionsSplit<Span, Reach>(s1, positions[0]);
    int current = 0;
    for (int done = 0; done < count; done += kLanes) {
        s1 = JumpSplit<kGroupJump.mul, kGroupJump.add>(s1);
        PositionsSplit<Span, Reach>(s1, positions[current ^ 1]);
        const int n = count - done < kLanes ? count - done : kLanes;
        const std::uint32_t* group = positions[current];
        int i = 0;
        for (; i + 2 <= n; i += 2) {
            // Two exchanges to a load.
            std::uint64_t two;
            std::memcpy(&two, group + i, sizeof two);
            const auto word = [two](int k) {
                return static_cast<std::uint32_t>(two >> (16 * k)) & 0xFFFFu;
            };
            Exchange(grid, word(0), word(1));
            Exchange(grid, word(2), word(3));
        }
        if (i < n) {
            Exchange(grid, group[i] & 0xFFFFu, group[i] >> 16);
        }
        current ^= 1;
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

template <std::uint32_t Span, std::uint32_t Reach>
ScrambleKernel KernelFor(bool allowVector)
{
    static_assert((Reach & (Reach - 1)) == 0 && Span + Reach - 1 <= 256);
    static_assert(DrawRemainder<Span>::ExactForAllDraws());
#if defined(__GNUC__) && defined(__x86_64__)
    if (allowVector && HasAvx2()) {
        return &ScrambleAvx2<Span, Reach>;
    }
#endif
    (void)allowVector;
    return &ScramblePortable<Span, Reach>;
}

void ScrambleShapes(std::uint16_t* grid, int count, int span, int reach, Random& random,
                    bool allowVector)
{
    if (span < 1 || reach < 1 || (reach & (reach - 1)) != 0 || span + reach - 1 > 256) {
        throw ResultError(kInvalidArg, "grid exchanges: span " + std::to_string(span) +
                                           " and reach " + std::to_string(reach) +
                                           " do not keep every partner inside the grid");
    }
    if (count <= 0) {
        return;
    }
    ScrambleKernel kernel = nullptr;
    if (span == 253 && reach == 4) kernel = KernelFor<253, 4>(allowVector);
    if (span == 241 && reach == 16) kernel = KernelFor<241, 16>(allowVector);
    if (span == 249 && reach == 8) kernel = KernelFor<249, 8>(allowVector);
    if (kernel != nullptr) {
        const std::uint32_t start = random.State();
        kernel(grid, count, start);
        random.Seed(LcgJumpOf(4 * static_cast<std::uint64_t>(count)).Apply(start));
        return;
    }
    // Any other shape, one draw after the other.
    const std::uint32_t s = static_cast<std::uint32_t>(span), r = static_cast<std::uint32_t>(reach);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t column = static_cast<std::uint32_t>(random.Next()) % s;
        const std::uint32_t row = static_cast<std::uint32_t>(random.Next()) % s;
        const std::uint32_t dColumn = static_cast<std::uint32_t>(random.Next()) & (r - 1);
        const std::uint32_t dRow = static_cast<std::uint32_t>(random.Next()) & (r - 1);
        const std::uint32_t first = row * 256u + column;
        Exchange(grid, first, first + dRow * 256u + dColumn);
    }
}

}  // namespace

void ScrambleGrid(std::uint16_t* grid, int count, int span, int reach, Random& random)
{
    ScrambleShapes(grid, count, span, reach, random, true);
}

void ScrambleGridPortable(std::uint16_t* grid, int count, int span, int reach, Random& random)
{
    ScrambleShapes(grid, count, span, reach, random, false);
}

}  // namespace kanvo
