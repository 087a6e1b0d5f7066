// The decoders behind LoadPicture, one per picture kind, and the recognition of a
// kind by the first bytes of a file.  Each decoder reads the file from its start,
// validates every header field before it allocates, reports the size to the
// target and delivers the rows to the target's box filter.  Failures are thrown as
// ResultError with a short reason; LoadPicture adds the file's name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/byte_order.h"
#include "picture/picture_file.h"
#include "picture/picture_target.h"

namespace kanvo {

enum class PictureKind { kUnknown, kBmp, kJpeg, kPng, kTga, kHdr, kPfm, kPnm, kDds };

// At most 32 bytes of `head` are looked at; TGA, which has no signature, is
// recognised by a plausible header when nothing else matches.
PictureKind DetectPictureKind(const std::uint8_t* head, std::size_t count) noexcept;
const char* PictureKindName(PictureKind kind) noexcept;

// A TGA header (18 bytes) that makes sense: known image type, colour map type and
// depths that fit it, a non-empty size and no obsolete interleaving bits.  The
// TGA reader relies on nothing else.
bool IsPlausibleTgaHeader(const std::uint8_t* head, std::size_t count) noexcept;

void DecodeBmp(PictureFile& file, PictureTarget& target);
void DecodeJpeg(PictureFile& file, PictureTarget& target);
// With a work budget other than kMaxJpegWork (tests: a small one).
void DecodeJpeg(PictureFile& file, PictureTarget& target, std::int64_t workBudget);
void DecodePng(PictureFile& file, PictureTarget& target);
void DecodeTga(PictureFile& file, PictureTarget& target);
void DecodeHdr(PictureFile& file, PictureTarget& target);
void DecodePfm(PictureFile& file, PictureTarget& target);
void DecodePnm(PictureFile& file, PictureTarget& target);
void DecodeDds(PictureFile& file, PictureTarget& target);

// A colour channel given by a bit mask (BMP bit fields, DDS pixel formats): the
// masked bits widened to 8 by bit replication, or their top 8 bits when wider.
class MaskChannel {
public:
    MaskChannel() = default;
    // Throws ResultError(kImageInvalidData) when the mask's bits are not contiguous.
    explicit MaskChannel(std::uint32_t mask);
    bool Present() const noexcept { return bits_ > 0; }
    std::uint8_t Extract(std::uint32_t value) const noexcept;

private:
    int shift_ = 0;
    int bits_ = 0;
};

}  // namespace kanvo
