// PNG writing compresses once; its files are the bytes the former two-pass
// writer made (libpng's size query, then the real compression) and decode to the
// texels given.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "picture/png_image.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_picture.h"

namespace kanvo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

// The former writer: libpng compresses the rows once to count the bytes, then
// again into a buffer of that size.
std::vector<std::uint8_t> TwoPassPng(const std::uint32_t* texels, int width, int height, int pitch, bool alpha)
{
    const int channels = alpha ? 4 : 3;
    // Rows are packed without the padding between width and pitch, so width * channels is the
    // stride given to libpng below.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t t = texels[static_cast<std::size_t>(y) * pitch + x];
            // The lowest byte goes first, the order PNG_FORMAT_BGR and PNG_FORMAT_BGRA expect:
            // 0x80123456 becomes 56 34 12, then 80 with alpha.
            for (int c = 0; c < channels; ++c) rows.push_back(static_cast<std::uint8_t>(t >> (8 * c)));
        }
    }
    png_image image;
    // libpng requires the opaque pointer to be null before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    // A macro that takes the addresses of image and size itself; it passes a null buffer, so only
    // the byte count comes back.
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, rows.data(), width * channels, nullptr));
    std::vector<std::uint8_t> bytes(size);
    // size is the buffer's capacity going in and the number of bytes written coming out, hence the
    // resize after it.
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rows.data(), width * channels, nullptr));
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PngWriteTest, OnePassGivesTheTwoPassBytesAndTheSameTexels)
{
    TempDir dir("kanvo-png");
    // A painting-like picture with a noisy band (many compressed blocks, every
    // row filter in use), in rows wider than the picture, and a single pixel.
    const ArgbImage landscape = DrawSamplePicture(640, 360, 1);
    const int pitch = 700;
    // The 60 spare texels at each row's end hold a marker: a writer that stepped by width instead
    // of pitch, or copied the spare texels, would give other bytes.
    std::vector<std::uint32_t> wide(static_cast<std::size_t>(pitch) * 360, 0xDEADBEEFu);
    // The fixed seed and unsigned arithmetic, which wraps modulo 2^32, make the noise the same in
    // each run.
    std::uint32_t state = 99;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            state = state * 1664525u + 1013904223u;
            const std::uint32_t texel = landscape.texels[static_cast<std::size_t>(y) * 640 + x];
            // Rows 120 to 159 (y / 40 == 3) are noise, alpha included; the others keep the
            // picture's colour and take their alpha from the row number.
            wide[static_cast<std::size_t>(y) * pitch + x] = (y / 40 == 3) ? state : (texel & 0x00FFFFFFu) | (y << 24);
        }
    }
    // The alpha of 0x80 tells the two modes apart: this pixel decodes to 0x80123456 with alpha and
    // to 0xFF123456 without.
    const std::uint32_t one = 0x80123456u;
    struct Case {
        const char* name;
        const std::uint32_t* texels;
        int width, height, pitch;
    };
    for (const Case& c : {Case{"landscape", wide.data(), 640, 360, pitch}, Case{"one pixel", &one, 1, 1, 1}}) {
        for (const bool alpha : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (alpha ? " with alpha" : " without alpha"));
            const std::vector<std::uint8_t> expected = TwoPassPng(c.texels, c.width, c.height, c.pitch, alpha);
            EXPECT_EQ(EncodePng(c.texels, c.width, c.height, c.pitch, alpha), expected);
            // The suffix gives each of the four runs its own file, which the entry count at the
            // end relies on.
            const std::string path = dir.File(std::string(c.name) + (alpha ? "-alpha.png" : ".png"));
            WritePngFile(path, c.texels, c.width, c.height, c.pitch, alpha);
            const std::string file = ReadFile(path);
            EXPECT_EQ(Bytes(file), expected);
            const ArgbImage decoded =
                DecodePngMemory(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), path);
            ASSERT_EQ(decoded.width, c.width);
            ASSERT_EQ(decoded.height, c.height);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    // The source steps by its pitch, the decoded picture by its width, as its rows
                    // have no padding.
                    const std::uint32_t given = c.texels[static_cast<std::size_t>(y) * c.pitch + x];
                    ASSERT_EQ(decoded.texels[static_cast<std::size_t>(y) * c.width + x],
                              alpha ? given : given | 0xFF000000u)
                        << x << "," << y;
                }
            }
        }
    }
    EXPECT_EQ(dir.Entries().size(), 4u);  // no temporary left
}

TEST(PngWriteTest, AFileThatCannotBeWrittenIsAnErrorNamingItAndLeavesNothing)
{
    TempDir dir("kanvo-png");
    const std::uint32_t texels[4] = {1, 2, 3, 4};
    const std::string missing = dir.File("no-such-folder/a.png");
    try {
        WritePngFile(missing, texels, 2, 2, 2, false);
        // Reached only if the call returns without throwing.
        ADD_FAILURE() << "no error";
    } catch (const ResultError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    // A folder where the picture should go: written, then not put in place.
    fs::create_directory(dir.File("taken.png"));
    // The inner folder keeps taken.png from being empty, so a plain remove cannot clear the way
    // for the picture either.
    fs::create_directory(dir.File("taken.png/inside"));
    try {
        WritePngFile(dir.File("taken.png"), texels, 2, 2, 2, false);
        ADD_FAILURE() << "no error";
    } catch (const ResultError& e) {
        // The text searched for has no closing quote, so what follows the path in the message is
        // left open.
        EXPECT_NE(std::string(e.what()).find("cannot replace '" + dir.File("taken.png")), std::string::npos)
            << e.what();
    }
    // Only the folder made above may remain: nothing from the first write and no temporary from
    // the second.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken.png"});
    EXPECT_THROW(EncodePng(texels, 2, 2, 1, false), ResultError);  // pitch below the width
}

}  // namespace
}  // namespace kanvo
