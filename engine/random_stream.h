// Fast forms of long runs of generator draws.  The generator is affine, so k draws
// at once are one affine map x -> A_k x + C_k (mod 2^32): several lanes, each k
// draws apart, can advance side by side instead of every draw waiting for the one
// before.  Everything here yields exactly the values, and leaves exactly the
// generator state, of drawing one value after the other.
#pragma once

#include <cstdint>

#include "core/random.h"

namespace kanvo {

// The affine map that advances the generator state by a number of draws.
struct LcgJump {
    std::uint32_t mul;
    std::uint32_t add;
    constexpr std::uint32_t Apply(std::uint32_t state) const { return mul * state + add; }
};

// The map of `draws` draws, by repeated squaring of the one-draw map.
constexpr LcgJump LcgJumpOf(std::uint64_t draws)
{
    LcgJump result{1u, 0u};
    LcgJump power{Random::kMultiplier, Random::kIncrement};
    while (draws != 0) {
        if ((draws & 1u) != 0) {
            result = LcgJump{power.mul * result.mul, power.mul * result.add + power.add};
        }
        power = LcgJump{power.mul * power.mul, power.mul * power.add + power.add};
        draws >>= 1;
    }
    return result;
}

// The value that a draw returns once it has moved the state to `state`.
constexpr std::uint32_t DrawValue(std::uint32_t state) { return (state >> 16) & 0x7FFFu; }

// v % D for a drawn value v (below 2^15) as one 32-bit multiply and shift, which
// vectorises where a division does not.  For D from 129 to 256 the product stays
// below 2^31; ExactForAllDraws checks the result for every value a draw returns.
template <std::uint32_t D> struct DrawRemainder {
    static_assert(D >= 129 && D <= 256);
    static constexpr int kShift = 23;
    static constexpr std::uint32_t kMagic = ((1u << kShift) + D - 1) / D;  // ceil(2^23 / D)
    static constexpr std::uint32_t Of(std::uint32_t v) { return v - D * ((v * kMagic) >> kShift); }

    static constexpr bool ExactForAllDraws()
    {
        for (std::uint32_t v = 0; v <= 0x7FFFu; ++v) {
            if (Of(v) != v % D) {
                return false;
            }
        }
        return true;
    }
};

// The number of draws d (0 <= d < 2^16) after which the state's low 16 bits, starting
// from those of `from`, equal those of `to`.  Modulo 2^16 the generator runs through
// all 2^16 values before it repeats, and 2^b draws leave the low b bits as they are
// and flip bit b, so d is found one bit at a time.
constexpr std::uint32_t DrawsBetweenLowHalves(std::uint32_t from, std::uint32_t to)
{
    LcgJump jump = LcgJumpOf(1);  // the map of 2^bit draws
    std::uint32_t distance = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if ((((from ^ to) >> bit) & 1u) != 0) {
            from = jump.Apply(from);
            distance |= 1u << bit;
        }
        jump = LcgJump{jump.mul * jump.mul, jump.mul * jump.add + jump.add};
    }
    return distance;
}

// Exchanges entries of the 256 x 256 `grid` (index row * 256 + column) `count`
// times.  Each exchange draws column = R() % span, row = R() % span, dColumn =
// R() % reach and dRow = R() % reach, in that order, and exchanges the entries at
// (row, column) and (row + dRow, column + dColumn).  `random` ends exactly as if
// the 4 x count draws had been made on it one by one.  The reach must be a power
// of two and span + reach - 1 at most 256, else ResultError(kInvalidArg).
//
// The shapes the stages use, (253, 4), (241, 16) and (249, 8), have fast kernels;
// any other shape makes its draws one by one and is counted (OneByOneScrambleRuns).
void ScrambleGrid(std::uint16_t* grid, int count, int span, int reach, Random& random);

// The same without the vector forms the processor may offer: the reference that
// they must match exactly.
void ScrambleGridPortable(std::uint16_t* grid, int count, int span, int reach, Random& random);

// How many runs of the two above (with a positive count) had no kernel for their
// shape since the process started, on any thread.
std::uint64_t OneByOneScrambleRuns() noexcept;

}  // namespace kanvo
