/*
 * Decodes small picture files written to a temporary folder and checks the resulting 256 x 256
 * buffer of four-byte pixels. One test covers three formats that must give the same picture, the
 * other a broken file that must leave the target untouched.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/result.h"
#include "engine/source_image.h"
#include "tests/support/picture_fixtures.h"

namespace kanvo {
namespace {

// A 1024 x 768 photograph without alpha: the file's own size, a full 256 x 256
// buffer, alpha 255 everywhere, black pixels stay black and opaque.
TEST(SourceImageTest, PictureOfAnySizeFillsTheWholeBufferAndKeepsItsSize)
{
    fixtures::TempDir dir;
    // Left half black, right half a colour, split at x = 512 (output column 128).
    fixtures::Picture picture(1024, 768);
    // Scaling differs per axis, 1024 / 256 = 4 across and 768 / 256 = 3 down, so the picture is
    // stretched over the buffer without borders.
    for (int y = 0; y < 768; ++y) {
        for (int x = 512; x < 1024; ++x) {
            picture.Set(x, y, 200, 100, 50);
        }
    }
    for (const char* name : {"photo.bmp", "photo.png", "photo.jpg"}) {
        SCOPED_TRACE(name);
        const std::string kind = name;
        const fixtures::Bytes bytes = kind.ends_with(".bmp") ? fixtures::BmpBytes(picture)
            : kind.ends_with(".png") ? fixtures::PngBytes(picture, {.layout = fixtures::PngLayout::kRgb})
                                     : fixtures::JpegBytes(picture);
        auto image = std::make_unique<SourceImage>();
        // The fill value matches no expected channel, so a pixel that the decoder skips is
        // noticed, even in its alpha.
        image->pixels.fill(0x33);
        DecodeSourceImage(fixtures::Write(dir.File(name), bytes), *image);
        EXPECT_EQ(image->sourceWidth, 1024);
        EXPECT_EQ(image->sourceHeight, 768);
        // BMP and PNG are lossless and must match exactly, while JPEG may be off by 3 per channel.
        const int tolerance = kind.ends_with(".jpg") ? 3 : 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                // JPEG blurs the edge between the halves a little.
                if (tolerance != 0 && x >= 124 && x < 132) {
                    continue;
                }
                const std::uint8_t* p = &image->pixels[(static_cast<std::size_t>(y) * 256 + x) * 4];
                // The buffer holds blue, green, red: the colour set as 200, 100, 50 is read back
                // as 50, 100, 200.
                const int expected[3] = {x < 128 ? 0 : 50, x < 128 ? 0 : 100, x < 128 ? 0 : 200};
                ASSERT_NEAR(p[0], expected[0], tolerance) << x << "," << y;
                ASSERT_NEAR(p[1], expected[1], tolerance) << x << "," << y;
                ASSERT_NEAR(p[2], expected[2], tolerance) << x << "," << y;
                ASSERT_EQ(p[3], 255) << x << "," << y;
            }
        }
    }
}

TEST(SourceImageTest, FailedLoadNamesTheFileAndLeavesTheImageAsItWas)
{
    fixtures::TempDir dir;
    // The file begins with the PNG signature but ends two bytes later, too early for even one
    // chunk.
    const std::string path =
        fixtures::Write(dir.File("broken.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    auto image = std::make_unique<SourceImage>();
    // These marks differ from what a decoder would plausibly leave, so they reveal a load that
    // writes sizes or pixels before it has succeeded.
    image->sourceWidth = 7;
    image->sourceHeight = 9;
    image->pixels.fill(0x44);
    try {
        DecodeSourceImage(path, *image);
        ADD_FAILURE() << "no error";
    } catch (const ResultError& error) {
        EXPECT_EQ(error.code(), kImageInvalidData);
        // The message must contain the full path as it was passed in.
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_EQ(image->sourceWidth, 7);
    EXPECT_EQ(image->sourceHeight, 9);
    for (const std::uint8_t v : image->pixels) {
        ASSERT_EQ(v, 0x44);
    }
}

}  // namespace
}  // namespace kanvo
