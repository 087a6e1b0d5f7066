// Picture loading: decodes a picture file of any supported kind, recognised by its
// content, and delivers it as one 256 x 256 level scaled with an area-average box
// filter, together with the file's own (upright) width and height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cancel_flag.h"
#include "picture/picture_limits.h"

namespace kanvo {

// Direct3D 9 numbering of the texel formats the source-buffer conversion knows.
enum class TexelFormat : int {
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    R3G3B2 = 27,
    A8R3G3B2 = 29,
    X4R4G4B4 = 30,
    A2B10G10R10 = 31,
    A8B8G8R8 = 32,
    X8B8G8R8 = 33,
    A2R10G10B10 = 35,
    A16B16G16R16 = 36,
    A32B32G32R32F = 116
};

// One locked 256 x 256 level: its format, row pitch in bytes and texels.
struct PictureLevel {
    int format;
    int pitch;
    std::vector<std::uint8_t> bytes;
};

struct LoadedPicture {
    std::int32_t width;
    std::int32_t height;
    PictureLevel level;
};

// Decodes the picture at `path` (BMP/DIB, JPEG, PNG, TGA, Radiance HDR, PFM,
// PPM/PGM, DDS), scales it to 256 x 256 with a box filter and reports the file's
// own width and height (for a JPEG with an EXIF orientation: the upright picture
// and its upright size).  The level is A8R8G8B8 with a pitch of 1024 bytes;
// pictures without alpha get alpha 255.  Throws ResultError with a one-line
// message naming the file and the reason.  Safe to call on any thread.
//
// Once `cancel` is set (by any thread), the load stops within a small, bounded
// piece of work (a buffer of input, a row, a JPEG block row) and throws
// ResultError(kAborted, "<the file>: loading was stopped"), freeing everything.
LoadedPicture LoadPicture(const std::string& path, const CancelFlag* cancel = nullptr);

// The same load from a file's bytes already in memory (the same decoders and
// limits); `name` stands for the file in messages.
LoadedPicture LoadPictureFromMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
                                    const CancelFlag* cancel = nullptr);

}  // namespace kanvo
