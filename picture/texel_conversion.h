// Conversion of a loaded 256 x 256 level into the source buffer.
#pragma once

#include <cstdint>

#include "picture/picture_loader.h"

namespace kanvo {

// Walks the level's 256 rows from the top, advancing by its pitch, and within a
// row its 256 texels by the format's bytes per texel, writing each as one pixel
// (blue, green, red, alpha) of `pixels` (kSourceBytes bytes).  A format outside
// the conversion table throws ResultError(kNotSupported), a pitch or byte count
// too small for 256 rows throws ResultError(kInvalidArg); `pixels` is then left
// untouched.
void ConvertLevel(const PictureLevel& level, std::uint8_t* pixels);

}  // namespace kanvo
