// The random generator: a linear congruential generator with a 32-bit state.
// Each draw sets x = x * 214013 + 2531011 (mod 2^32) and returns (x >> 16) & 0x7FFF.
// Every thread has its own generator (ThreadRandom), starting from state 1, so the
// preparation on any worker thread draws the same sequence; the main thread's is
// seeded once by the scene.
#pragma once

#include <cstdint>

namespace kanvo {

class Random {
public:
    static constexpr std::uint32_t kMultiplier = 214013u;
    static constexpr std::uint32_t kIncrement = 2531011u;
    static constexpr int kMax = 0x7FFF;

    constexpr explicit Random(std::uint32_t state = 1) noexcept : state_(state) {}

    constexpr int Next() noexcept
    {
        state_ = state_ * kMultiplier + kIncrement;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }

    constexpr std::uint32_t State() const noexcept { return state_; }
    constexpr void Seed(std::uint32_t state) noexcept { state_ = state; }

private:
    std::uint32_t state_;
};

// The calling thread's generator; a thread's first use finds it at state 1.
Random& ThreadRandom() noexcept;

// A sign draw: -1 or +1.
inline int SignDraw(Random& random) noexcept { return 2 * (random.Next() % 2) - 1; }

// A jitter draw: -1 or 0.
inline int JitterDraw(Random& random) noexcept { return random.Next() % 2 - 1; }

}  // namespace kanvo
