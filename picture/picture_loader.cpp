/*
 * Turns a file or a block of memory into one 256 x 256 BGRA level. Both entry points build a
 * PictureFile inside Named and pass it to Load, which limits the reader, detects the kind from the
 * first bytes and hands reader and target to one decoder. The decoder feeds rows to the target's
 * box filter, and Load takes the finished square from there, turning it upright if needed.
 * Failures travel up as exceptions, and Named puts the picture's name in front.
 */
#include "picture/picture_loader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/result.h"
#include "picture/box_filter.h"
#include "picture/decode_kinds.h"
#include "picture/picture_file.h"
#include "picture/picture_target.h"

namespace kanvo {

namespace {

constexpr int kSize = BoxFilter::kSize;

// The path in quotes, with control characters escaped so the message stays on
// one line.
std::string DescribePath(const std::string& path)
{
    std::string text = "picture \"";
    for (const char c : path) {
        // Unsigned, so that bytes from 0x80 up (UTF-8 text) do not compare as negative and pass
        // through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            // An escape is four characters and a NUL: a line feed becomes \x0a.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            text += escaped;
        } else {
            text += c;
        }
    }
    text += '"';
    return text;
}

// Writes the upright form of the square `stored` picture under the EXIF
// orientation: 2 mirrors, 3 turns by 180 degrees, 4 flips, 5 transposes, 6 turns
// clockwise, 7 transposes across the other diagonal, 8 turns anticlockwise.
void Orient(const std::uint8_t* stored, std::uint8_t* upright, int orientation)
{
    constexpr int n = kSize - 1;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // (sx, sy) is the stored texel that lands on upright (x, y). With orientation 6,
            // upright (0, 0) takes stored (0, 255): the bottom left corner moves to the top left,
            // a clockwise turn. Swapping x and y stays in range only because the picture is
            // square.
            int sx = x;
            int sy = y;
            switch (orientation) {
                case 2:
                    sx = n - x;
                    break;
                case 3:
                    sx = n - x;
                    sy = n - y;
                    break;
                case 4:
                    sy = n - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = n - x;
                    break;
                case 7:
                    sx = n - y;
                    sy = n - x;
                    break;
                case 8:
                    sx = n - y;
                    sy = x;
                    break;
                default:
                    break;
            }
            // The buffers must be distinct: in place, later texels would read ones already
            // overwritten.
            std::memcpy(upright + (static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)) * 4,
                        stored + (static_cast<std::size_t>(sy) * kSize + static_cast<std::size_t>(sx)) * 4, 4);
        }
    }
}

LoadedPicture Load(PictureFile& file, const CancelFlag* cancel)
{
    // Checked before the first read, so a load cancelled while waiting does no decoding work.
    if (Cancelled(cancel)) {
        throw ResultError(kAborted, "loading was stopped");
    }
    if (file.Size() == 0) {
        ThrowCorrupt("empty file");
    }
    // Budget and cancel flag must be set before Peek, which already reads from the file. The
    // target raises the budget once a decoder reports the size.
    file.SetBudget(kMaxHeaderBytes, false);
    file.SetCancel(cancel);
    // Within Peek's limit of 64 bytes. A shorter file gives a smaller count, which is passed on so
    // that detection knows how many bytes are valid.
    std::uint8_t head[32];
    const std::size_t count = file.Peek(head, sizeof head);
    const PictureKind kind = DetectPictureKind(head, count);
    PictureTarget target(file, cancel);
    switch (kind) {
        case PictureKind::kBmp:
            DecodeBmp(file, target);
            break;
        case PictureKind::kJpeg:
            DecodeJpeg(file, target);
            break;
        case PictureKind::kPng:
            DecodePng(file, target);
            break;
        case PictureKind::kTga:
            DecodeTga(file, target);
            break;
        case PictureKind::kHdr:
            DecodeHdr(file, target);
            break;
        case PictureKind::kPfm:
            DecodePfm(file, target);
            break;
        case PictureKind::kPnm:
            DecodePnm(file, target);
            break;
        case PictureKind::kDds:
            DecodeDds(file, target);
            break;
        case PictureKind::kUnknown:
            ThrowCorrupt("not a picture of a supported kind (BMP, DIB, JPEG, PNG, TGA, HDR, PFM, PPM or DDS)");
    }
    // The filter exists only after StartRows, and Filter() below dereferences it.
    if (!target.Started()) {
        ThrowCorrupt("no pixels decoded");
    }

    LoadedPicture picture;
    picture.width = target.FileWidth();
    picture.height = target.FileHeight();
    picture.level.format = static_cast<int>(TexelFormat::A8R8G8B8);
    picture.level.pitch = kSize * 4;
    picture.level.bytes.resize(static_cast<std::size_t>(kSize) * kSize * 4);
    // Orientation 1 and values outside 1..8 take the picture as stored, without a second buffer.
    if (target.orientation <= 1 || target.orientation > 8) {
        target.Filter().Finish(picture.level.bytes.data());
    } else {
        std::vector<std::uint8_t> stored(picture.level.bytes.size());
        target.Filter().Finish(stored.data());
        Orient(stored.data(), picture.level.bytes.data(), target.orientation);
        // Orientations 5 to 8 exchange the axes: a stored 4000 x 3000 picture is reported as 3000
        // x 4000. The level itself stays square.
        if (target.orientation >= 5) {
            std::swap(picture.width, picture.height);
        }
    }
    return picture;
}

// Runs `load` and gives every failure the one-line message naming `name`.
template <typename Function> LoadedPicture Named(const std::string& name, Function load)
{
    // A ResultError keeps its code and only gains the name. The standard library reports a failed
    // allocation as bad_alloc and an impossible container size as length_error; both become
    // kOutOfMemory.
    try {
        return load();
    } catch (const ResultError& error) {
        throw ResultError(error.code(), DescribePath(name) + ": " + error.what());
    } catch (const std::bad_alloc&) {
        throw ResultError(kOutOfMemory, DescribePath(name) + ": out of memory");
    } catch (const std::length_error&) {
        throw ResultError(kOutOfMemory, DescribePath(name) + ": out of memory");
    }
}

}  // namespace

LoadedPicture LoadPicture(const std::string& path, const CancelFlag* cancel)
{
    // The file is opened inside the lambda, so errors from opening get the name too.
    return Named(path, [&] {
        PictureFile file(path);
        return Load(file, cancel);
    });
}

LoadedPicture LoadPictureFromMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
                                    const CancelFlag* cancel)
{
    // The bytes need to stay valid only during this call: the result owns its own texels.
    return Named(name, [&] {
        PictureFile file(data, size);
        return Load(file, cancel);
    });
}

}  // namespace kanvo
