// Little-endian and big-endian loads of unsigned 16 and 32-bit values from bytes.
#pragma once

#include <cstdint>

namespace kanvo {

inline std::uint32_t LoadLe16(const std::uint8_t* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) noexcept { return LoadLe16(p) | LoadLe16(p + 2) << 16; }
inline std::uint32_t LoadBe16(const std::uint8_t* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]);
}
inline std::uint32_t LoadBe32(const std::uint8_t* p) noexcept { return LoadBe16(p) << 16 | LoadBe16(p + 2); }

}  // namespace kanvo
