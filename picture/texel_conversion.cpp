/*
 * Checks that a level's format is known and its bytes suffice for the whole canvas, then decodes
 * it texel by texel through ReadTexel into tightly packed 4-byte pixels.
 */
#include "picture/texel_conversion.h"

#include <string>

#include "core/geometry.h"
#include "core/result.h"
#include "picture/picture_texel.h"

namespace kanvo {

void ConvertLevel(const PictureLevel& level, std::uint8_t* pixels)
{
    const int bytes = TexelBytes(level.format);
    if (bytes == 0) {
        throw ResultError(kNotSupported,
                          "loaded level has texel format " + std::to_string(level.format) +
                              ", which has no conversion to the source buffer");
    }
    const std::int64_t rowBytes = std::int64_t{kCanvasSize} * bytes;
    // The last row needs no padding after it. With 4 bytes per texel and a pitch of 1100, a row
    // holds 1024 bytes and the level needs 1100 * 255 + 1024 = 281524. Computed in 64 bits so that
    // a large pitch cannot overflow.
    const std::int64_t needed = std::int64_t{level.pitch} * (kCanvasSize - 1) + rowBytes;
    if (level.pitch < rowBytes || static_cast<std::int64_t>(level.bytes.size()) < needed) {
        throw ResultError(kInvalidArg,
                          "loaded level too small for 256 x 256 texels (pitch " + std::to_string(level.pitch) + ", " +
                              std::to_string(level.bytes.size()) + " bytes)");
    }
    const std::uint8_t* row = level.bytes.data();
    std::uint8_t* out = pixels;
    for (int y = 0; y < kCanvasSize; ++y, row += level.pitch) {
        const std::uint8_t* texel = row;
        for (int x = 0; x < kCanvasSize; ++x, texel += bytes, out += 4) {
            ReadTexel(level.format, texel, out);
        }
    }
}

}  // namespace kanvo
