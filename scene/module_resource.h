// Data files built into the module at build time, by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kanvo {

// The progress bar's image (a PNG).
inline constexpr int kBarImageResource = 3;

// The bytes of resource `id`; empty when the module has no such resource.
std::span<const std::uint8_t> ModuleResource(int id) noexcept;

}  // namespace kanvo
