#include "picture/picture_target.h"

#include "core/result.h"
#include "picture/picture_loader.h"

namespace kanvo {

void ThrowCorrupt(const std::string& reason) { throw ResultError(kImageInvalidData, reason); }

void ThrowUnsupported(const std::string& reason) { throw ResultError(kNotSupported, reason); }

void PictureTarget::SetFileSize(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1) {
        ThrowCorrupt("invalid picture size " + std::to_string(width) + " x " + std::to_string(height));
    }
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        ThrowCorrupt("picture size " + std::to_string(width) + " x " + std::to_string(height) +
                     " is over the limit of " + std::to_string(kMaxPictureSide) + " x " +
                     std::to_string(kMaxPictureSide));
    }
    fileWidth_ = static_cast<std::int32_t>(width);
    fileHeight_ = static_cast<std::int32_t>(height);
}

void PictureTarget::CheckDecodedSize(std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
        ThrowCorrupt("invalid decoded size " + std::to_string(width) + " x " + std::to_string(height));
    }
    if (width * height * 4 > kMaxDecodedBytes) {
        ThrowCorrupt("picture size " + std::to_string(width) + " x " + std::to_string(height) + " needs more than " +
                     std::to_string(kMaxDecodedBytes >> 20) + " MiB of decoded pixels");
    }
}

void PictureTarget::StartRows(std::int64_t width, std::int64_t height)
{
    CheckDecodedSize(width, height);
    filter_ = std::make_unique<BoxFilter>(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace kanvo
