// A picture the project draws itself, for tests, benchmarks and the README's
// frames: a landscape at any size (sky gradient, sun, two hills, a house, a lake),
// with broad areas of colour and some fine detail, as photographs have.
#pragma once

#include "picture/png_image.h"

namespace kanvo {

// Opaque texels 0xFFRRGGBB.  `variant` shifts the colours and the sun, so that
// pictures of one folder differ.
ArgbImage DrawSamplePicture(int width, int height, int variant = 0);

}  // namespace kanvo
