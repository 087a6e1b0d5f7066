#include "engine/source_image.h"

#include "engine/texel_conversion.h"
#include "platform/picture_loader.h"
#include "platform/result.h"

namespace kanvo {

void DecodeSourceImage(const std::string& path, SourceImage& image)
{
    const LoadedPicture picture = LoadPicture(path);
    // ConvertLevel validates before it writes, so a failure leaves `image` whole.
    try {
        ConvertLevel(picture.level, image.pixels.data());
    } catch (const ResultError& error) {
        throw ResultError(error.code(), "picture \"" + path + "\": " + error.what());
    }
    image.sourceWidth = picture.width;
    image.sourceHeight = picture.height;
}

}  // namespace kanvo
