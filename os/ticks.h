// The system's tick count: milliseconds since the machine started, in 32 bits,
// wrapping after about 49.7 days.  It seeds the main thread's generator (so that
// two runs differ) and times the exit rules; compare two ticks by their
// difference modulo 2^32, never by their order.
#pragma once

#include <cstdint>

namespace kanvo {

std::uint32_t TickCount() noexcept;

// Milliseconds from `earlier` to `later`, across a wrap of the counter.
constexpr std::uint32_t TicksSince(std::uint32_t later, std::uint32_t earlier) noexcept { return later - earlier; }

}  // namespace kanvo
