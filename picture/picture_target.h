// What a decoder delivers its picture to: the file's own size, checked against the
// loader's limits before anything is allocated, and a box filter that takes the
// decoded rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picture/box_filter.h"

namespace kanvo {

// Throws ResultError(kImageInvalidData, reason): a damaged or malformed file.
[[noreturn]] void ThrowCorrupt(const std::string& reason);
// Throws ResultError(kNotSupported, reason): a valid file in a variant not read.
[[noreturn]] void ThrowUnsupported(const std::string& reason);

class PictureTarget {
public:
    // The file's own size; refuses sizes below 1 or above kMaxPictureSide.
    void SetFileSize(std::int64_t width, std::int64_t height);
    // The size of the pixels the decoder will deliver (smaller than the file's
    // when the decoder reduces while decoding); refuses more than
    // kMaxDecodedBytes of 4-byte pixels, then makes the box filter.
    void StartRows(std::int64_t width, std::int64_t height);
    // For decoders that deliver the file's own size: SetFileSize and the check of
    // StartRows, so that a header claiming too much is refused as soon as it is
    // read, before anything else is checked or allocated.
    void SetFullSize(std::int64_t width, std::int64_t height)
    {
        SetFileSize(width, height);
        CheckDecodedSize(width, height);
    }
    // Both at once.
    void Start(std::int64_t width, std::int64_t height)
    {
        SetFullSize(width, height);
        StartRows(width, height);
    }
    // Refuses a decoded size beyond the limits (no allocation).
    static void CheckDecodedSize(std::int64_t width, std::int64_t height);

    BoxFilter& Filter() { return *filter_; }
    bool Started() const noexcept { return filter_ != nullptr; }
    std::int32_t FileWidth() const noexcept { return fileWidth_; }
    std::int32_t FileHeight() const noexcept { return fileHeight_; }

    // EXIF orientation 1..8 of the stored picture (1: upright as stored).
    int orientation = 1;

private:
    std::int32_t fileWidth_ = 0;
    std::int32_t fileHeight_ = 0;
    std::unique_ptr<BoxFilter> filter_;
};

}  // namespace kanvo
