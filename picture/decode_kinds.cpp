/*
 * Recognises a picture's kind from its leading bytes and unpacks colour channels described by bit
 * masks. Signatures are tried first, and the TGA header test is the fallback; DecodeTga repeats
 * that same test, so detection and decoding agree on what a TGA is. A MaskChannel works out its
 * shift and width once, at construction, and Extract then applies them to each pixel value.
 */
#include "picture/decode_kinds.h"

#include <bit>
#include <cstring>

#include "picture/picture_texel.h"

namespace kanvo {

namespace {

// A head shorter than the signature is no match and is not read past its end. The length comes
// from strlen, so a signature must not contain a zero byte.
bool StartsWith(const std::uint8_t* head, std::size_t count, const char* text) noexcept
{
    const std::size_t n = std::strlen(text);
    return count >= n && std::memcmp(head, text, n) == 0;
}

bool IsSpace(std::uint8_t c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool IsPlausibleTgaHeader(const std::uint8_t* h, std::size_t count) noexcept
{
    if (count < 18) {
        return false;
    }
    const unsigned mapType = h[1];
    const unsigned type = h[2];
    const unsigned mapDepth = h[7];
    const unsigned width = LoadLe16(h + 12);
    const unsigned height = LoadLe16(h + 14);
    const unsigned depth = h[16];
    const unsigned descriptor = h[17];
    if (mapType > 1 || width == 0 || height == 0 || (descriptor & 0xC0u) != 0) {
        return false;
    }
    // The map depth matters only when a map is present; without one the field is ignored.
    if (mapType == 1 && mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32) {
        return false;
    }
    switch (type) {
        case 1:
        case 9:
            // Mapped pixels are indices of one or two bytes, and they need a map to point into.
            return mapType == 1 && (depth == 8 || depth == 16);
        case 2:
        case 10:
            return depth == 15 || depth == 16 || depth == 24 || depth == 32;
        case 3:
        case 11:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

PictureKind DetectPictureKind(const std::uint8_t* head, std::size_t count) noexcept
{
    if (count >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return PictureKind::kJpeg;
    }
    if (StartsWith(head, count, "\x89PNG\r\n\x1A\n")) {
        return PictureKind::kPng;
    }
    if (StartsWith(head, count, "BM")) {
        return PictureKind::kBmp;
    }
    if (StartsWith(head, count, "DDS ")) {
        return PictureKind::kDds;
    }
    if (StartsWith(head, count, "#?RADIANCE") || StartsWith(head, count, "#?RGBE")) {
        return PictureKind::kHdr;
    }
    if (count >= 3 && head[0] == 'P' && (head[1] == 'F' || head[1] == 'f') && IsSpace(head[2])) {
        return PictureKind::kPfm;
    }
    // Accepts P2, P3, P5 and P6; the bitmap forms P1 and P4 are left out.
    if (count >= 3 && head[0] == 'P' && head[1] >= '2' && head[1] <= '6' && head[1] != '4' && IsSpace(head[2])) {
        return PictureKind::kPnm;
    }
    if (IsPlausibleTgaHeader(head, count)) {
        return PictureKind::kTga;
    }
    return PictureKind::kUnknown;
}

const char* PictureKindName(PictureKind kind) noexcept
{
    switch (kind) {
        case PictureKind::kBmp:
            return "BMP";
        case PictureKind::kJpeg:
            return "JPEG";
        case PictureKind::kPng:
            return "PNG";
        case PictureKind::kTga:
            return "TGA";
        case PictureKind::kHdr:
            return "HDR";
        case PictureKind::kPfm:
            return "PFM";
        case PictureKind::kPnm:
            return "PPM";
        case PictureKind::kDds:
            return "DDS";
        case PictureKind::kUnknown:
            break;
    }
    return "unknown";
}

MaskChannel::MaskChannel(std::uint32_t mask)
{
    if (mask == 0) {
        return;
    }
    shift_ = std::countr_zero(mask);
    bits_ = std::popcount(mask);
    // Shifted down, a contiguous mask is a plain run of ones. 0xF800 gives shift 11, 5 bits and
    // 31, which passes; 0x0500 gives 2 bits but 5 instead of 3, and is refused. A 32-bit mask is
    // compared apart because shifting by 32 is undefined.
    if ((mask >> shift_) != (bits_ == 32 ? 0xFFFFFFFFu : (1u << bits_) - 1u)) {
        ThrowCorrupt("colour mask with gaps in its bits");
    }
}

std::uint8_t MaskChannel::Extract(std::uint32_t value) const noexcept
{
    if (bits_ == 0) {
        return 0;
    }
    const std::uint32_t field = bits_ == 32 ? value : (value >> shift_) & ((1u << bits_) - 1u);
    // Wide fields keep their top 8 bits: a 10-bit 1023 is shifted by 2 to 255.
    if (bits_ >= 8) {
        return static_cast<std::uint8_t>(field >> (bits_ - 8));
    }
    return WidenChannel(field, bits_);
}

}  // namespace kanvo
