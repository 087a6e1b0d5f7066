// What a decoder delivers its picture to: the file's own size, checked against the
// loader's limits before anything is allocated, and a box filter that takes the
// decoded rows.  Once the size is known the target raises the file's read
// budget to that of a picture of this size (picture_limits.h), and the box
// filter stops at the next row once the load's cancel flag is set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/cancel_flag.h"
#include "picture/box_filter.h"
#include "picture/picture_limits.h"

namespace kanvo {

class PictureFile;

// Throws ResultError(kImageInvalidData, reason): a damaged or malformed file.
[[noreturn]] void ThrowCorrupt(const std::string& reason);
// Throws ResultError(kNotSupported, reason): a valid file in a variant not read.
[[noreturn]] void ThrowUnsupported(const std::string& reason);

class PictureTarget {
public:
    // A target without a file to budget or a flag to watch.
    PictureTarget() = default;
    // A target for the picture read from `file` (which must outlive it), whose
    // load stops once `cancel` is set (null: never).
    PictureTarget(PictureFile& file, const CancelFlag* cancel) : file_(&file), cancel_(cancel) {}

    // The file's own size; refuses sizes below 1 or above kMaxPictureSide.
    void SetFileSize(std::int64_t width, std::int64_t height);
    // The size of the pixels the decoder will deliver (smaller than the file's
    // when the decoder reduces while decoding) and the real bytes of one
    // (DecodedBytes); refuses more than kMaxDecodedBytes, raises the file's
    // read budget to that of this decoded size, then makes the box filter.
    void StartRows(std::int64_t width, std::int64_t height, std::int64_t pixelBytes = 4);
    // For decoders that deliver the file's own size: SetFileSize and the check of
    // StartRows (and the read budget), so that a header claiming too much is
    // refused as soon as it is read, before anything else is checked or
    // allocated.
    void SetFullSize(std::int64_t width, std::int64_t height, std::int64_t pixelBytes = 4)
    {
        SetFileSize(width, height);
        CheckDecodedSize(width, height, pixelBytes);
        AllowReading(DecodedBytes(width, height, pixelBytes));
    }
    // Both at once.
    void Start(std::int64_t width, std::int64_t height, std::int64_t pixelBytes = 4)
    {
        SetFullSize(width, height, pixelBytes);
        StartRows(width, height, pixelBytes);
    }
    // Refuses a decoded size beyond the limits (no allocation).
    static void CheckDecodedSize(std::int64_t width, std::int64_t height, std::int64_t pixelBytes = 4);
    // Raises the file's read budget to ReadBudget(decodedBytes) (never lowers
    // it): for a decoder whose input is larger than the pixels it delivers.
    void AllowReading(std::int64_t decodedBytes);

    const CancelFlag* Cancel() const noexcept { return cancel_; }

    BoxFilter& Filter() { return *filter_; }
    bool Started() const noexcept { return filter_ != nullptr; }
    std::int32_t FileWidth() const noexcept { return fileWidth_; }
    std::int32_t FileHeight() const noexcept { return fileHeight_; }

    // EXIF orientation 1..8 of the stored picture (1: upright as stored).
    int orientation = 1;

private:
    PictureFile* file_ = nullptr;
    const CancelFlag* cancel_ = nullptr;
    std::int32_t fileWidth_ = 0;
    std::int32_t fileHeight_ = 0;
    std::unique_ptr<BoxFilter> filter_;
};

}  // namespace kanvo
