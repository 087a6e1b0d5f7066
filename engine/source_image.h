// The decoding part of an artwork's Load: a picture file becomes the 256 x 256
// source buffer and the file's own size.  Needs nothing of the main thread, so it
// may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/cancel_flag.h"

#include "core/geometry.h"

namespace kanvo {

// 256 KiB: allocate it on the heap.
struct SourceImage {
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
    std::array<std::uint8_t, kSourceBytes> pixels;
};

// Loads the picture at `path` and converts its level into `image`.  Throws
// ResultError (a one-line message naming the file and the reason); `image` is
// then left as it was.
void DecodeSourceImage(const std::string& path, SourceImage& image, const CancelFlag* cancel = nullptr);

}  // namespace kanvo
