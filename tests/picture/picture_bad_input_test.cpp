/*
 * Feeds the picture loader missing, special, truncated, corrupt and oversized inputs and checks
 * the error each one gives. Small valid pictures are encoded once, then cut or patched at known
 * header offsets, so a case usually differs from a good file in one respect. Each table row makes
 * its own file just before the load, and the loop compares code, reason and path with the message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "core/result.h"
#include "picture/picture_loader.h"
#include "tests/support/picture_fixtures.h"

namespace kanvo {
namespace {

using fixtures::Bytes;
using fixtures::Picture;

Bytes Cut(Bytes bytes, std::size_t keep)
{
    // The minimum keeps resize() from growing the data, which would pad it with zeros instead of
    // leaving it as it is.
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

Bytes Half(Bytes bytes) { return Cut(bytes, bytes.size() / 2); }

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Overwrites the bytes at `at` with `patch`.
Bytes Patch(Bytes bytes, std::size_t at, const Bytes& patch)
{
    // The patch overwrites in place and never extends the data, so `at` plus the patch's size must
    // not exceed the size of `bytes`.
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// The offset of the first JPEG marker 0xFF `code`.
std::size_t FindMarker(const Bytes& bytes, std::uint8_t code)
{
    // This compares raw byte pairs and does not walk the segments. The test `k + 1 < size` also
    // holds for empty input, where `size - 1` would wrap.
    for (std::size_t k = 0; k + 1 < bytes.size(); ++k) {
        if (bytes[k] == 0xFF && bytes[k + 1] == code) {
            return k;
        }
    }
    // Zero stands for "not found", so callers should pass only data that holds the marker.
    return 0;
}

// A PNG whose IHDR claims `width` x `height`, with a valid CRC.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height)
{
    // The IHDR data starts at byte 16, after the 8-byte signature, the 4-byte length and the
    // 4-byte type. Width and height come first there, high byte first.
    Bytes png = fixtures::PngBytes(fixtures::Pattern(4, 4));
    const Bytes size = {static_cast<std::uint8_t>(width >> 24),  static_cast<std::uint8_t>(width >> 16),
                        static_cast<std::uint8_t>(width >> 8),   static_cast<std::uint8_t>(width),
                        static_cast<std::uint8_t>(height >> 24), static_cast<std::uint8_t>(height >> 16),
                        static_cast<std::uint8_t>(height >> 8),  static_cast<std::uint8_t>(height)};
    png = Patch(png, 16, size);
    // The CRC covers the type and the 13 data bytes, 17 bytes from offset 12, and is stored right
    // behind them at 29. It must be computed after the size is patched, or the file would be
    // refused for its checksum and not for its size.
    const std::uint32_t crc = fixtures::PngCrc(&png[12], 17);
    return Patch(png, 29,
                 {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                  static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)});
}

struct BadCase {
    const char* name;  // the file's name in the test folder
    std::function<std::string(const fixtures::TempDir&, const std::string&)> make;  // returns the path
    HRESULT code;
    const char* reason;  // a part of the message
};

// The returned function owns a copy of the bytes, because it runs later in the loop, when the
// argument is long gone.
std::function<std::string(const fixtures::TempDir&, const std::string&)> File(Bytes bytes)
{
    return [bytes](const fixtures::TempDir&, const std::string& path) {
        return fixtures::Write(path, bytes);
    };
}

// Every kind of bad input gives one ResultError whose one-line message names the
// file and the reason: no crash, no hang on a FIFO, no allocation for a header
// that lies about the size.
TEST(PictureLoaderTest, BadInputGivesAClearError)
{
    const Picture small = fixtures::Pattern(40, 30);
    const Bytes jpeg = fixtures::JpegBytes(small);
    const Bytes png = fixtures::PngBytes(small);
    const Bytes bmp = fixtures::BmpBytes(small);
    const Bytes tga = fixtures::TgaBytes(small, {.rle = true});
    const Bytes dds = fixtures::DdsA8R8G8B8Bytes(small);
    std::vector<std::uint8_t> rgbe(40 * 30 * 4, 100);
    const Bytes hdr = fixtures::HdrBytes(40, 30, rgbe);
    const Bytes pfm = fixtures::PfmBytes(40, 30, std::vector<float>(40 * 30 * 3, 0.5f));
    // 0xDA starts the scan and 0xC0 the baseline frame header. The cases below patch relative to
    // these two places.
    const std::size_t sos = FindMarker(jpeg, 0xDA);
    const std::size_t sof = FindMarker(jpeg, 0xC0);

    // Sizes are patched in each format's own byte order. BMP keeps its width at 18 and height at
    // 22, low byte first, so A0 86 01 00 is 0x186A0 = 100000. In JPEG the height follows the
    // marker, length and precision, 2 + 2 + 1 = 5 bytes on, high byte first: EA 60 is 60000. The
    // BMP of 16384 x 16384 has 2^28 pixels, which at 24 bits each is 768 MiB, over the limit of
    // 256 MiB.
    const BadCase cases[] = {
        {"", [](const fixtures::TempDir&, const std::string&) { return std::string(); }, kInvalidArg, "empty path"},
        {"missing.jpg", [](const fixtures::TempDir&, const std::string& path) { return path; }, kFileNotFound,
         "not found"},
        {"folder.png",
         [](const fixtures::TempDir&, const std::string& path) {
             ::mkdir(path.c_str(), 0700);
             return path;
         },
         kAccessDenied, "directory"},
        {"fifo.bmp",
         [](const fixtures::TempDir&, const std::string& path) {
             ::mkfifo(path.c_str(), 0600);
             // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes
             // here.
             return path;
         },
         kAccessDenied, "not a regular file"},
        {"device.tga",
         [](const fixtures::TempDir&, const std::string& path) {
             (void)::symlink("/dev/zero", path.c_str());
             // /dev/zero has no end, so reading it until end of file would never finish. The check
             // has to look at what the link leads to.
             return path;
         },
         kAccessDenied, "not a regular file"},
        {"empty.jpg", File({}), kImageInvalidData, "empty file"},
        {"text.png", File(Text("This is not a picture, just some text.\n")), kImageInvalidData,
         "not a picture of a supported kind"},
        {"control\nchars.png", File(Text("nothing")), kImageInvalidData, "control\\x0achars.png"},
        // Truncated files of every kind.
        {"cut.jpg", File(Half(jpeg)), kImageInvalidData, "Premature end of JPEG file"},
        {"cut-header.jpg", File(Cut(jpeg, 40)), kImageInvalidData, "JPEG"},
        {"cut.png", File(Half(png)), kImageInvalidData, "truncated"},
        {"cut.bmp", File(Half(bmp)), kImageInvalidData, "truncated"},
        {"cut-header.bmp", File(Cut(bmp, 20)), kImageInvalidData, "truncated"},
        {"cut.tga", File(Half(tga)), kImageInvalidData, "truncated"},
        {"cut.ppm", File(Half(fixtures::PpmBytes(small))), kImageInvalidData, "truncated"},
        {"cut-text.ppm", File(Half(fixtures::PpmBytes(small, true))), kImageInvalidData, "truncated"},
        {"cut.pfm", File(Half(pfm)), kImageInvalidData, "truncated"},
        {"cut.hdr", File(Half(hdr)), kImageInvalidData, "truncated"},
        {"cut.dds", File(Half(dds)), kImageInvalidData, "truncated"},
        {"cut-header.dds", File(Cut(dds, 60)), kImageInvalidData, "truncated"},
        // Corrupt content.
        {"end-marker-in-scan.jpg", File(Patch(jpeg, sos + 40, {0xFF, 0xD9})), kImageInvalidData, "JPEG"},
        {"no-frame.jpg", File(Patch(jpeg, sof, {0xFF, 0xFE})), kImageInvalidData, "JPEG"},
        {"bad-crc.png", File(Patch(png, png.size() - 30, {0x12, 0x34, 0x56})), kImageInvalidData, "PNG"},
        {"bad-bits.bmp", File(Patch(bmp, 28, {7, 0})), kImageInvalidData, "7 bits per pixel"},
        {"bad-offset.bmp", File(Patch(bmp, 10, {4, 0, 0, 0})), kImageInvalidData, "offset"},
        {"rle-24-bit.bmp", File(Patch(bmp, 30, {1})), kImageInvalidData, "run-length BMP with 24 bits"},
        {"jpeg-in-bmp.bmp", File(Patch(bmp, 30, {4})), kNotSupported, "BMP compression 4"},
        {"cut-rle.bmp", File(fixtures::BmpRleBytes(4, 4, 8, {0, 0xFF}, {4, 1, 0, 0, 4, 1})), kImageInvalidData,
         "truncated file (BMP run-length data)"},
        {"bad-max.ppm", File(Text("P6 4 4 70000\n")), kImageInvalidData, "maximum value"},
        {"sample-above-max.ppm", File(Text("P3 1 1 15 1 2 99\n")), kImageInvalidData, "above the maximum"},
        {"bad-scale.pfm", File(Text("PF\n4 4\nzero\n")), kImageInvalidData, "scale"},
        {"bad-run.hdr", File([&] {
             Bytes b = Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 16\n");
             // The bytes 2, 2 mark a run-length row and 0, 16 give its width. A count above 128 is
             // a run of count minus 128, here 200 - 128 = 72.
             b.insert(b.end(), {2, 2, 0, 16, 200, 1});  // a run of 72 in a row of 16
             return b;
         }()),
         kImageInvalidData, "past the end"},
        {"xyz.hdr", File(Text("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 2 +X 2\n")), kNotSupported, "xyze"},
        {"bc7.dds", File(fixtures::DdsBytes(4, 4, {0x4, fixtures::DdsFourCC("ATI2"), 0, {0, 0, 0, 0}}, Bytes(16))),
         kNotSupported, "ATI2"},
        {"gappy-mask.dds", File(fixtures::DdsBytes(2, 2, {0x40, 0, 16, {0xF00F, 0x00F0, 0x0F00, 0}}, Bytes(8))),
         kImageInvalidData, "gaps"},
        // Headers claiming absurd sizes: refused before any allocation.
        {"huge.bmp", File(Patch(bmp, 18, {0xA0, 0x86, 0x01, 0x00, 0xA0, 0x86, 0x01, 0x00})), kImageInvalidData,
         "100000 x 100000"},
        {"too-many-bytes.bmp", File(Patch(bmp, 18, {0x00, 0x40, 0, 0, 0x00, 0x40, 0, 0})), kImageInvalidData,
         "256 MiB"},
        {"zero-width.bmp", File(Patch(bmp, 18, {0, 0, 0, 0})), kImageInvalidData, "0 x 30"},
        {"huge.png", File(PngClaiming(20000, 20000)), kImageInvalidData, "20000 x 20000"},
        {"huge.jpg", File(Patch(jpeg, sof + 5, {0xEA, 0x60, 0xEA, 0x60})), kImageInvalidData, "60000 x 60000"},
        {"huge.tga", File(Patch(tga, 12, {0xFF, 0xFF, 0xFF, 0xFF})), kImageInvalidData, "65535 x 65535"},
        {"huge.ppm", File(Text("P6\n100000 100000\n255\n")), kImageInvalidData, "100000 x 100000"},
        {"huge.pfm", File(Text("PF\n16384 16384\n-1.0\n")), kImageInvalidData, "256 MiB"},
        {"huge.hdr", File(Text("#?RADIANCE\n\n-Y 99999 +X 99999\n")), kImageInvalidData, "99999 x 99999"},
        {"huge.dds", File(Patch(dds, 12, {0x40, 0x42, 0x0F, 0x00, 0x40, 0x42, 0x0F, 0x00})), kImageInvalidData,
         "1000000 x 1000000"},
        {"long-number.ppm", File(Text("P6 12345678901234567890 1 255\n")), kImageInvalidData, "invalid width"},
    };

    // All cases share this folder, so their names must differ or one would meet another's file.
    fixtures::TempDir dir;
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The unnamed case gets an empty path, since dir.File("") would give a path in the folder
        // instead.
        const std::string path = c.make(dir, *c.name != '\0' ? dir.File(c.name) : std::string());
        try {
            (void)LoadPicture(path);
            // This failure does not stop the test, so the remaining cases still run. An exception
            // of another type is not caught here and ends the loop.
            ADD_FAILURE() << "no error";
        } catch (const ResultError& error) {
            const std::string message = error.what();
            EXPECT_EQ(error.code(), c.code) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            // A name with a line feed appears escaped in the message, as \x0a, so the raw path
            // cannot be found there. That case checks the escaped name through its reason instead.
            if (*c.name != '\0' && std::string(c.name).find('\n') == std::string::npos) {
                EXPECT_NE(message.find(path), std::string::npos) << message;
            }
        }
    }
}

}  // namespace
}  // namespace kanvo
