// PNG pictures at their own size, in memory and on disk: decoding with alpha (the
// images built into the module) and writing (frames of the render tool).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kanvo {

// Texels 0xAARRGGBB, row after row, `width` to a row.
struct ArgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> texels;
};

// Decodes a PNG held in memory at its own size, with its alpha (255 where it has
// none).  `name` says in messages what the bytes are.  Raises ResultError
// (kInvalidData) with the name and libpng's reason when the bytes are no PNG or
// are damaged, and for pictures past 16384 pixels a side.
ArgbImage DecodePngMemory(const std::uint8_t* data, std::size_t size, const std::string& name);

// The PNG file of `height` rows of `width` texels (0xAARRGGBB, `pitch` texels
// apart).  With `alpha` false the top byte is ignored and the file has no alpha.
// libpng's default compression (zlib level 6, adaptive row filters), done once.
std::vector<std::uint8_t> EncodePng(const std::uint32_t* texels, int width, int height, int pitch, bool alpha);

// Writes the bytes EncodePng gives to `path`, compressed straight into a
// temporary file beside it that a rename then puts in place, so that the path
// holds either its old content or the whole new picture.  Safe to call from
// several threads at once for different paths.  Raises ResultError naming the
// path and the reason.
void WritePngFile(const std::string& path, const std::uint32_t* texels, int width, int height, int pitch, bool alpha);

}  // namespace kanvo
