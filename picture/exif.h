// The EXIF orientation tag of a JPEG's APP1 block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanvo {

// The orientation (1 to 8) recorded in IFD0 of an APP1 payload that starts with
// "Exif\0\0", or 0 when the block holds none or is malformed.  Every offset is
// checked against `size` before it is read.
int ExifOrientation(const std::uint8_t* data, std::size_t size) noexcept;

}  // namespace kanvo
