// The progress bar's image, drawn by program: 64 x 32 texels of which only the
// top-left 60 x 20 are used (opaque); the rest is fully transparent.
//   light grey vertical gradient, 0xD9D9D9 in row 0 to 0xB5B5B5 in row 19
//   track in rows 6 to 13: bright red (0xFF3333 at its core) at x 9..21, dark red
//   (0xB82C2C at its core) at x 38..49
//   between them, at x 22..37, a round grey knob with a dark centre
// The bar uses five pieces of it: the left end (x 0..19), the knob (20..39), the
// right end (40..59), and the columns 15 and 45 stretched as the done and the
// remaining track.
#pragma once

#include "picture/png_image.h"

namespace kanvo {

inline constexpr int kBarImageWidth = 64;
inline constexpr int kBarImageHeight = 32;

ArgbImage DrawBarImage();

}  // namespace kanvo
