// Frames for the video: 0x..RRGGBB texels into planar YUV 4:2:0 (I420: the Y
// plane, then U, then V), with ITU-R BT.601 coefficients in the limited range
// (Y 16..235), as ffmpeg converts RGB by default.  Odd sizes are padded to even
// with black on the right and at the bottom; a chroma sample is the mean of its
// 2 x 2 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kanvo {

// The even size a width x height frame is padded to.
inline int EvenSide(int side) { return side + (side & 1); }

// Bytes of the I420 frame of width x height texels (after the padding).
std::size_t I420Bytes(int width, int height);

// Writes I420Bytes(width, height) bytes to `out`; `pitch` texels from a row to
// the next.
void ToI420(const std::uint32_t* texels, int width, int height, int pitch, std::uint8_t* out);

}  // namespace kanvo
