#include "engine/source_image.h"

#include "core/result.h"
#include "picture/picture_loader.h"
#include "picture/texel_conversion.h"

namespace kanvo {

void DecodeSourceImage(const std::string& path, SourceImage& image, const CancelFlag* cancel)
{
    const LoadedPicture picture = LoadPicture(path, cancel);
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
