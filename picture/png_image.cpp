/*
 * Converts between PNG data and 0xAARRGGBB texels through libpng's simplified interface. Decoding
 * reads the header, checks the size and only then allocates and fills the texels. Both writers
 * first pass through ToPngRows, which checks the arguments and packs the texels into byte rows
 * without padding; EncodePng then compresses into memory and WritePngFile into a temporary file
 * that is renamed. Failures leave as ResultError, carrying libpng's message or the system's
 * reason.
 */
#include "picture/png_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/result.h"

namespace kanvo {

namespace {

constexpr std::uint32_t kMaxSide = 16384;

// Reads the message out of `image`, which still holds it after png_image_free: that call releases
// libpng's internal state, not the struct's own fields.
[[noreturn]] void ThrowPng(const std::string& name, const png_image& image)
{
    throw ResultError(kInvalidData, name + ": not a readable PNG (" + image.message + ")");
}

}  // namespace

ArgbImage DecodePngMemory(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    png_image image;
    // libpng requires the struct zeroed apart from the version; a stray `opaque` pointer would
    // make the begin call fail.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (data == nullptr || size == 0) {
        throw ResultError(kInvalidData, name + ": no PNG bytes");
    }
    // No png_image_free is needed here, as libpng releases its state itself when the begin call
    // fails.
    if (!png_image_begin_read_from_memory(&image, data, size)) ThrowPng(name, image);
    // The header alone has been read so far, so an oversized picture is refused before its texels
    // are allocated. From here on libpng holds state that each early exit must release.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        throw ResultError(kInvalidData,
                          name + ": PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                              " pixels (1 to 16384 a side)");
    }
    // BGRA bytes are 0xAARRGGBB texels on a little-endian machine, as here.
    image.format = PNG_FORMAT_BGRA;
    ArgbImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // At the limit of 16384 a side this is 268,435,456 texels, or 1 GiB.
    out.texels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    // A stride of 0 means rows packed at the image's own width, which is how `texels` was sized.
    // The null background is allowed because the format keeps alpha.
    if (!png_image_finish_read(&image, nullptr, out.texels.data(), 0, nullptr)) {
        png_image_free(&image);
        ThrowPng(name, image);
    }
    return out;
}

namespace {

// Frames to be written: the rows as B, G, R (and A) bytes, and libpng's
// description of them.
struct PngRows {
    png_image image;
    std::vector<std::uint8_t> bytes;
    // Counted in components, which are single bytes here; a positive value puts the top row first.
    png_int_32 stride = 0;
};

// `caller` only names the public function in the error message. The size limit also keeps the
// stride small: 16384 texels of 4 bytes make 65536, well within png_int_32.
PngRows ToPngRows(const std::uint32_t* texels, int width, int height, int pitch, bool alpha, const char* caller)
{
    if (texels == nullptr || width < 1 || height < 1 || width > static_cast<int>(kMaxSide) ||
        height > static_cast<int>(kMaxSide) || pitch < width) {
        throw ResultError(kInvalidArg, std::string(caller) + ": bad size or pitch");
    }
    const int channels = alpha ? 4 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    PngRows rows;
    rows.bytes.resize(rowBytes * static_cast<std::size_t>(height));
    rows.stride = static_cast<png_int_32>(rowBytes);
    for (int y = 0; y < height; ++y) {
        // `pitch` counts texels, not bytes, and has no upper limit here, so the product is formed
        // in ptrdiff_t to keep it from overflowing int.
        const std::uint32_t* from = texels + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint8_t* to = rows.bytes.data() + rowBytes * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            // Lowest byte first: 0x80FF4020 becomes 20 40 FF 80 with alpha, and 20 40 FF without.
            const std::uint32_t t = from[x];
            *to++ = static_cast<std::uint8_t>(t);
            *to++ = static_cast<std::uint8_t>(t >> 8);
            *to++ = static_cast<std::uint8_t>(t >> 16);
            if (alpha) *to++ = static_cast<std::uint8_t>(t >> 24);
        }
    }
    std::memset(&rows.image, 0, sizeof rows.image);
    rows.image.version = PNG_IMAGE_VERSION;
    rows.image.width = static_cast<png_uint_32>(width);
    rows.image.height = static_cast<png_uint_32>(height);
    rows.image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    return rows;
}

}  // namespace

// libpng's simplified writer at its defaults (zlib level 6, each row's filter
// chosen adaptively), compressing once: into a buffer of the largest size a PNG
// of these rows can have, or straight into the file.
std::vector<std::uint8_t> EncodePng(const std::uint32_t* texels, int width, int height, int pitch, bool alpha)
{
    PngRows rows = ToPngRows(texels, width, height, pitch, alpha, "EncodePng");
    // On entry to the write `size` is the buffer's capacity, on return the bytes used, to which
    // the vector is then cut.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(rows.image);
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&rows.image, bytes.data(), &size, 0, rows.bytes.data(), rows.stride, nullptr) ||
        size > bytes.size()) {
        throw ResultError(kFail, std::string("cannot encode a PNG: ") + rows.image.message);
    }
    bytes.resize(size);
    return bytes;
}

void WritePngFile(const std::string& path, const std::uint32_t* texels, int width, int height, int pitch, bool alpha)
{
    PngRows rows = ToPngRows(texels, width, height, pitch, alpha, "WritePngFile");
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        throw ResultError(kAccessDenied, "cannot write '" + temporary + "': " + std::strerror(errno));
    }
    // Cleared so that a value found after the write comes from the write and not from an earlier
    // call.
    errno = 0;
    const bool encoded = png_image_write_to_stdio(&rows.image, file, 0, rows.bytes.data(), rows.stride, nullptr) != 0;
    // A failed write of the file's bytes marks the stream and leaves errno.
    int error = errno;
    bool streamFailed = std::ferror(file) != 0;
    // Buffered bytes may reach the disk only at the flush or the close, so both are checked. The
    // first failure's errno is kept, since later calls may overwrite it.
    if (encoded && !streamFailed && std::fflush(file) != 0) {
        error = errno;
        streamFailed = true;
    }
    if (std::fclose(file) != 0 && !streamFailed) {
        error = errno;
        streamFailed = true;
    }
    if (!encoded || streamFailed) {
        std::remove(temporary.c_str());
        // A stream failure takes precedence over libpng's message, because it is the underlying
        // cause when both are set.
        const std::string reason = streamFailed ? std::strerror(error) : rows.image.message;
        throw ResultError(streamFailed ? kDiskFull : kFail, "cannot write '" + temporary + "': " + reason);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved before std::remove, which may change errno.
        const int renameError = errno;
        std::remove(temporary.c_str());
        throw ResultError(kAccessDenied, "cannot replace '" + path + "': " + std::strerror(renameError));
    }
}

}  // namespace kanvo
