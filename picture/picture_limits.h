// The limits every picture load keeps, whatever the file claims.
//
// Memory: the decoders stream rows into the box filter (about 2 MiB) and hold
// at most a few rows of the picture; only a progressive JPEG keeps all its
// coefficients, within kMaxDecodedBytes.  A load stays under 300 MiB in all.
// Time: a decoder's work is bounded by the bytes of the file plus the pixels it
// delivers (at most kMaxDecodedBytes / 4, whatever a run-length or deflate
// stream expands to), and a progressive JPEG's scans by a budget of passes over
// its blocks; on a desktop machine of 2026 every file loads or is refused
// within 2 s (bench/hostile measures the worst file of each kind).
#pragma once

#include <cstdint>

namespace kanvo {

// Pictures larger than this in either direction are refused before anything is
// allocated, and so are pictures whose decoded pixels (4 bytes each, after any
// reduction the decoder applies while decoding) would pass kMaxDecodedBytes.
// kMaxDecodedBytes is also the memory a decoder library may use for its own
// working data (a progressive JPEG's coefficients).
inline constexpr std::int64_t kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxDecodedBytes = std::int64_t{256} << 20;

}  // namespace kanvo
