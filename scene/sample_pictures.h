// The project's own pictures, painted when the pictures folder holds none that
// loads: a landscape (sky gradient, sun, two hills, a house, a lake) in a few
// variants, drawn straight into the 256 x 256 source buffer, no file involved.
#pragma once

#include <cstdint>

#include "engine/source_image.h"

namespace kanvo {

// The landscape's colour 0xFFRRGGBB at (x, y), both from 0 to 1 across a picture
// of width x height pixels.  `variant` shifts the colours and the sun.
std::uint32_t SampleLandscapeTexel(double x, double y, double width, double height, int variant);

// How many sample pictures there are; SampleSource takes any variant and uses it
// modulo this count.
inline constexpr int kSamplePictureCount = 4;

// Sample picture `variant` as a source buffer, each pixel the mean of four
// samples of the landscape; its size (the aspect it is shown at) differs between
// variants.  `image` is heap-sized: allocate it there.
void SampleSource(int variant, SourceImage& image);

}  // namespace kanvo
