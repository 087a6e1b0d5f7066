// The limits every picture load keeps, whatever the file claims.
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
