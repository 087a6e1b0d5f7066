#include "engine/random_stream.h"

#include <atomic>
#include <string>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/result.h"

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
// The vector form works on the high halves of the states alone.  For s = H 2^16 + L,
// the high half of M s + K (mod 2^32) is M_lo H + f(L) (mod 2^16), where f(L) =
// M_hi L + K_hi + the carry of M_lo L + K_lo out of the low half: everything the low
// half decides.  The low half follows a cycle of its own (the generator modulo 2^16
// has full period), so f of the exchanges' low halves can be read from tables in
// cycle order instead of being multiplied out: a jump then costs one 16-bit
// multiply and an add.
constexpr std::uint32_t kLowCycle = 1u << 16;
constexpr std::uint32_t kClassLength = kLowCycle / 4;
constexpr std::uint32_t kClassMask = kClassLength - 1;
constexpr std::uint32_t kClassPad = kLanes;  // a group's read may run past the end

constexpr std::uint16_t HighAddend(LcgJump jump, std::uint32_t low)
{
    const std::uint64_t lowSum = std::uint64_t{jump.mul & 0xFFFFu} * low + (jump.add & 0xFFFFu);
    return static_cast<std::uint16_t>((jump.mul >> 16) * low + (jump.add >> 16) +
                                      static_cast<std::uint32_t>(lowSum >> 16));
}

// f of one draw and of a group's jump, for every place of the low-half cycle (place
// d holds the low half that d draws make from 0).  An exchange makes 4 draws, so
// the exchanges of one run visit every fourth place: place d is kept in class d % 4
// at d / 4, where one exchange after another reads one class in order.  Each class
// repeats its first kClassPad entries at its end, so that a group's 16 reads are one
// load wherever they start.  256 KiB (and the repeats), filled once.
struct HighAddendTables {
    std::uint16_t step[4][kClassLength + kClassPad];
    std::uint16_t group[4][kClassLength + kClassPad];

    HighAddendTables()
    {
        constexpr LcgJump kOne = LcgJumpOf(1), kGroup = LcgJumpOf(4 * kLanes);
        constexpr LcgJump kFour = LcgJumpOf(4);
        // The four classes side by side: four independent chains of multiplies.
        std::uint32_t low[4];
        for (std::uint32_t c = 0; c < 4; ++c) {
            low[c] = LcgJumpOf(c).Apply(0u) & 0xFFFFu;
        }
        for (std::uint32_t q = 0; q < kClassLength; ++q) {
            for (std::uint32_t c = 0; c < 4; ++c) {
                step[c][q] = HighAddend(kOne, low[c]);
                group[c][q] = HighAddend(kGroup, low[c]);
                low[c] = kFour.Apply(low[c]) & 0xFFFFu;
            }
        }
        for (int c = 0; c < 4; ++c) {
            for (std::uint32_t q = 0; q < kClassPad; ++q) {
                step[c][kClassLength + q] = step[c][q];
                group[c][kClassLength + q] = group[c][q];
            }
        }
    }
};

const HighAddendTables& Tables()
{
    static const HighAddendTables tables;  // built by the first caller, thread-safe
    return tables;
}

// The high halves of 16 consecutive exchanges' first-draw states, and where their
// low halves stand in the tables.
struct GroupState {
    __m256i high;
    // f of one draw at the first, second and third draw, and of the group's jump at
    // the first, with the places of the group's entries in them.
    const std::uint16_t* step1;
    const std::uint16_t* step2;
    const std::uint16_t* step3;
    const std::uint16_t* group;
    std::uint32_t place1;
    std::uint32_t place2;
    std::uint32_t place3;
};

// v % D for the drawn values of the high halves, as in DrawRemainder.
template <std::uint32_t D> __attribute__((target("avx2"))) inline __m256i RemainderSplit(__m256i high)
{
    const __m256i v = _mm256_and_si256(high, _mm256_set1_epi16(0x7FFF));
    static_assert(DrawRemainder<D>::kMagic < 65536 && DrawRemainder<D>::kShift == 23);
    const __m256i q =
        _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(DrawRemainder<D>::kMagic))), 7);
    return _mm256_sub_epi16(v, _mm256_mullo_epi16(q, _mm256_set1_epi16(static_cast<short>(D))));
}

__attribute__((target("avx2"))) inline __m256i LoadEntries(const std::uint16_t* table, std::uint32_t place)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + place));
}

// The positions of the group's 16 exchanges as first | second << 16, by quarters of
// 4 exchanges as the interleaving within 128-bit halves leaves them: quarters 0 and
// 2 in the halves of `even`, 1 and 3 in those of `odd`.  Then moves `s` on to the
// next group.
template <std::uint32_t Span, std::uint32_t Reach>
__attribute__((target("avx2"))) inline void NextPositions(GroupState& s, __m256i& even, __m256i& odd)
{
    constexpr LcgJump kOne = LcgJumpOf(1), kGroup = LcgJumpOf(4 * kLanes);
    const __m256i mulOne = _mm256_set1_epi16(static_cast<short>(kOne.mul & 0xFFFFu));
    const __m256i mulGroup = _mm256_set1_epi16(static_cast<short>(kGroup.mul & 0xFFFFu));
    const __m256i h2 = _mm256_add_epi16(_mm256_mullo_epi16(s.high, mulOne), LoadEntries(s.step1, s.place1));
    // Of the third and fourth draws only the value modulo the reach counts.  Where
    // the multiplier is 1 modulo the reach the multiply drops out, and h3 and h4
    // are then right modulo the reach alone, which is all that is used of them.
    constexpr bool kPlainAdd = (kOne.mul & (Reach - 1)) == 1;
    const __m256i h3 =
        _mm256_add_epi16(kPlainAdd ? h2 : _mm256_mullo_epi16(h2, mulOne), LoadEntries(s.step2, s.place2));
    const __m256i h4 =
        _mm256_add_epi16(kPlainAdd ? h3 : _mm256_mullo_epi16(h3, mulOne), LoadEntries(s.step3, s.place3));
    const __m256i column = RemainderSplit<Span>(s.high);
    const __m256i row = RemainderSplit<Span>(h2);
    const __m256i reach = _mm256_set1_epi16(static_cast<short>(Reach - 1));
    const __m256i dColumn = _mm256_and_si256(h3, reach);
    const __m256i dRow = _mm256_and_si256(h4, reach);
    const __m256i a = _mm256_or_si256(_mm256_slli_epi16(row, 8), column);
    const __m256i b = _mm256_add_epi16(a, _mm256_or_si256(_mm256_slli_epi16(dRow, 8), dColumn));
    even = _mm256_unpacklo_epi16(a, b);
    odd = _mm256_unpackhi_epi16(a, b);
    s.high = _mm256_add_epi16(_mm256_mullo_epi16(s.high, mulGroup), LoadEntries(s.group, s.place1));
    s.place1 = (s.place1 + kLanes) & kClassMask;
    s.place2 = (s.place2 + kLanes) & kClassMask;
    s.place3 = (s.place3 + kLanes) & kClassMask;
}

// Two exchanges packed as first | second << 16 | first' << 32 | second' << 48.
inline void ExchangeTwo(std::uint16_t* grid, std::uint64_t two)
{
    Exchange(grid, static_cast<std::uint32_t>(two) & 0xFFFFu, static_cast<std::uint32_t>(two >> 16) & 0xFFFFu);
    Exchange(grid, static_cast<std::uint32_t>(two >> 32) & 0xFFFFu, static_cast<std::uint32_t>(two >> 48));
}

// The 4 exchanges of `packed`, in order, taken straight from the register: the
// exchange loop is bound by its loads and stores, so it makes no others.
__attribute__((target("avx2"))) inline void ExchangeFour(std::uint16_t* grid, __m128i packed)
{
    ExchangeTwo(grid, static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed)));
    ExchangeTwo(grid, static_cast<std::uint64_t>(_mm_extract_epi64(packed, 1)));
}

// The exchanges with the positions of the next 16 computed while the current 16
// are made: the vector work and the table accesses overlap.
template <std::uint32_t Span, std::uint32_t Reach>
__attribute__((target("avx2"))) void ScrambleAvx2(std::uint16_t* grid, int count, std::uint32_t start)
{
    const HighAddendTables& tables = Tables();
    GroupState s{};
    // Exchange i's first draw leaves the low half at place d0 + 4 i of the cycle,
    // its second and third draws at the places after that.
    const std::uint32_t d0 = DrawsBetweenLowHalves(0u, LcgJumpOf(1).Apply(start));
    s.step1 = tables.step[d0 % 4];
    s.step2 = tables.step[(d0 + 1) % 4];
    s.step3 = tables.step[(d0 + 2) % 4];
    s.group = tables.group[d0 % 4];
    s.place1 = d0 / 4;
    s.place2 = ((d0 + 1) / 4) & kClassMask;
    s.place3 = ((d0 + 2) / 4) & kClassMask;
    alignas(32) std::uint16_t high[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        const std::uint32_t s1 = LcgJumpOf(4 * static_cast<std::uint64_t>(l) + 1).Apply(start);
        high[l] = static_cast<std::uint16_t>(s1 >> 16);
    }
    s.high = _mm256_load_si256(reinterpret_cast<const __m256i*>(high));

    __m256i even, odd;
    NextPositions<Span, Reach>(s, even, odd);
    int done = 0;
    for (; done + kLanes <= count; done += kLanes) {
        const __m256i currentEven = even, currentOdd = odd;
        NextPositions<Span, Reach>(s, even, odd);
        ExchangeFour(grid, _mm256_castsi256_si128(currentEven));
        ExchangeFour(grid, _mm256_castsi256_si128(currentOdd));
        ExchangeFour(grid, _mm256_extracti128_si256(currentEven, 1));
        ExchangeFour(grid, _mm256_extracti128_si256(currentOdd, 1));
    }
    // The last, partial group, its quarters put in order.
    alignas(32) std::uint32_t positions[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(positions), _mm256_permute2x128_si256(even, odd, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(positions + 8), _mm256_permute2x128_si256(even, odd, 0x31));
    for (int i = 0; done < count; ++i, ++done) {
        Exchange(grid, positions[i] & 0xFFFFu, positions[i] >> 16);
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

template <std::uint32_t Span, std::uint32_t Reach> ScrambleKernel KernelFor(bool allowVector)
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

// The kernel of a shape the stages use; any other shape is drawn one by one, and
// counted, so that a test sees a caller whose shape has no kernel here.
ScrambleKernel KernelForShape(int span, int reach, bool allowVector)
{
    if (span == 253 && reach == 4) return KernelFor<253, 4>(allowVector);
    if (span == 241 && reach == 16) return KernelFor<241, 16>(allowVector);
    if (span == 249 && reach == 8) return KernelFor<249, 8>(allowVector);
    return nullptr;
}

std::atomic<std::uint64_t> oneByOneRuns{0};

void ScrambleShapes(std::uint16_t* grid, int count, int span, int reach, Random& random, bool allowVector)
{
    if (span < 1 || reach < 1 || (reach & (reach - 1)) != 0 || span + reach - 1 > 256) {
        throw ResultError(kInvalidArg,
                          "grid exchanges: span " + std::to_string(span) + " and reach " + std::to_string(reach) +
                              " do not keep every partner inside the grid");
    }
    if (count <= 0) {
        return;
    }
    if (const ScrambleKernel kernel = KernelForShape(span, reach, allowVector)) {
        const std::uint32_t start = random.State();
        kernel(grid, count, start);
        random.Seed(LcgJumpOf(4 * static_cast<std::uint64_t>(count)).Apply(start));
        return;
    }
    // Any other shape, one draw after the other.
    oneByOneRuns.fetch_add(1, std::memory_order_relaxed);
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

std::uint64_t OneByOneScrambleRuns() noexcept { return oneByOneRuns.load(std::memory_order_relaxed); }

}  // namespace kanvo
