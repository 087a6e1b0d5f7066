/*
 * Checks the sizes a decoder reports, raises the read budget to match and creates the box filter.
 * StartRows runs these steps in that order, so a refused size changes no budget and allocates no
 * filter. The file's own size is kept apart from the decoded size, because a decoder may reduce
 * while decoding.
 */
#include "picture/picture_target.h"

#include <algorithm>

#include "core/result.h"
#include "picture/picture_file.h"
#include "picture/picture_loader.h"

namespace kanvo {

void ThrowCorrupt(const std::string& reason) { throw ResultError(kImageInvalidData, reason); }

void ThrowUnsupported(const std::string& reason) { throw ResultError(kNotSupported, reason); }

void PictureTarget::SetFileSize(std::int64_t width, std::int64_t height)
{
    // Checked as 64-bit values, before the narrowing below could hide an oversized number.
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

void PictureTarget::CheckDecodedSize(std::int64_t width, std::int64_t height, std::int64_t pixelBytes)
{
    // Bounding the sides first also keeps the product in DecodedBytes small: at most 2^28 pixels.
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
        ThrowCorrupt("invalid decoded size " + std::to_string(width) + " x " + std::to_string(height));
    }
    // 8192 x 8192 at 4 bytes is exactly 256 MiB and passes; at 8 bytes it is 512 MiB and is
    // refused.
    if (DecodedBytes(width, height, pixelBytes) > kMaxDecodedBytes) {
        ThrowCorrupt("picture size " + std::to_string(width) + " x " + std::to_string(height) + " needs more than " +
                     std::to_string(kMaxDecodedBytes >> 20) + " MiB of decoded pixels" +
                     (pixelBytes > 4 ? " (" + std::to_string(pixelBytes) + " bytes a pixel)" : ""));
    }
}

void PictureTarget::AllowReading(std::int64_t decodedBytes)
{
    if (file_ != nullptr) {
        // For 1000 x 1000 pixels of 4 bytes the budget becomes 16777216 + 2 * 4000000 = 24777216
        // bytes, unless it was already higher.
        file_->SetBudget(std::max(file_->Budget(), ReadBudget(decodedBytes)), true);
    }
}

void PictureTarget::StartRows(std::int64_t width, std::int64_t height, std::int64_t pixelBytes)
{
    CheckDecodedSize(width, height, pixelBytes);
    AllowReading(DecodedBytes(width, height, pixelBytes));
    filter_ = std::make_unique<BoxFilter>(static_cast<int>(width), static_cast<int>(height), cancel_);
}

}  // namespace kanvo
