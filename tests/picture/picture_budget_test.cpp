// The work a picture file may cost: the JPEG work budget over every scan
// (sequential or progressive, Huffman or arithmetic coded), the read budget of
// every reader (headers, comments, white space, skipped chunks) and the decoded
// size counted with the real bytes of a pixel.  Each refusal is a one-line
// error naming the file, given before the work it would take.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/result.h"
#include "picture/decode_kinds.h"
#include "picture/picture_file.h"
#include "picture/picture_loader.h"
#include "picture/picture_target.h"
#include "tests/support/hostile_pictures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

using fixtures::Bytes;

// Loads the file at `path`; returns the error's message ("" when loaded) and
// checks that it is one line naming the file.
std::string RefusalOf(const std::string& path, HRESULT* code = nullptr)
{
    try {
        (void)LoadPicture(path);
        return "";
    } catch (const ResultError& error) {
        if (code != nullptr) {
            *code = error.code();
        }
        const std::string message = error.what();
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(message.rfind("picture \"" + path + "\": ", 0), 0u) << message;
        return message;
    }
}

std::string Refusal(const std::string& name, const Bytes& bytes, HRESULT* code = nullptr)
{
    fixtures::TempDir dir;
    return RefusalOf(fixtures::Write(dir.File(name), bytes), code);
}

// A file of `size` bytes: `head`, a hole that reads as zeros (sparse where the
// file system allows), then `tail`.
std::string WriteWithHole(const std::string& path, const Bytes& head, std::int64_t size, const Bytes& tail)
{
    fixtures::Write(path, head);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size) - tail.size());
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    return path;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Runs DecodeJpeg on `bytes` with a work budget of `budget`; "" when decoded.
std::string JpegWithBudget(const Bytes& bytes, std::int64_t budget)
{
    PictureFile file(bytes.data(), bytes.size());
    PictureTarget target(file, nullptr);
    try {
        DecodeJpeg(file, target, budget);
        return "";
    } catch (const ResultError& error) {
        EXPECT_EQ(error.code(), kImageInvalidData);
        return error.what();
    }
}

// A sequential file that sends its luminance scan again and again pays for
// every repeat, Huffman or arithmetic coded: the file of three scans fits a
// budget of ten luminance scans, the one of fifty repeats does not, although
// both are a few kilobytes.
TEST(PictureBudgetTest, SequentialJpegPaysForEveryScan)
{
    const std::int64_t lumaWork = (256 / 8) * (256 / 8) * kJpegBlockWork;
    for (const bool arithmetic : {true, false}) {
        SCOPED_TRACE(arithmetic ? "arithmetic" : "Huffman");
        const Bytes plain = hostile::JpegRepeatedScan(256, 256, 0, arithmetic);
        const Bytes repeated = hostile::JpegRepeatedScan(256, 256, 50, arithmetic);
        ASSERT_LT(repeated.size(), 64u << 10);
        EXPECT_EQ(JpegWithBudget(plain, 10 * lumaWork), "");
        const std::string message = JpegWithBudget(repeated, 10 * lumaWork);
        EXPECT_EQ(message,
                  std::string("JPEG: more decoding work than its size allows (") +
                      (arithmetic ? "arithmetic-coded scans)" : "scans or coded data)"));
        // Within the real budget both load, and a repeated scan changes nothing.
        EXPECT_EQ(Refusal("repeated.jpg", repeated), "");
    }
}

// The coded data counts too, by its coding: the same busy picture fits a
// budget as sequential Huffman data and not as progressive or arithmetic-coded
// data, whose bytes cost many times as much to decode.  All three give exactly
// the same pixels.
TEST(PictureBudgetTest, CodedDataCountsByItsCoding)
{
    const fixtures::Picture noise = fixtures::Pattern(512, 512);
    const Bytes sequential = fixtures::JpegBytes(noise, {.quality = 95});
    const Bytes progressive = fixtures::JpegBytes(noise, {.quality = 95, .progressive = true});
    const Bytes arithmetic = hostile::JpegFromRows(512, 512, 95, true, false, [&](int y, std::uint8_t* rgb) {
        for (int x = 0; x < 512; ++x) {
            std::memcpy(rgb + x * 3, noise.At(x, y), 3);
        }
    });
    const std::int64_t budget = static_cast<std::int64_t>(sequential.size()) * 4;
    EXPECT_EQ(JpegWithBudget(sequential, budget), "");
    EXPECT_EQ(JpegWithBudget(progressive, budget),
              "JPEG: more decoding work than its size allows (scans or coded data)");
    EXPECT_EQ(JpegWithBudget(arithmetic, budget),
              "JPEG: more decoding work than its size allows (arithmetic-coded scans)");

    const LoadedPicture a = LoadPictureFromMemory(sequential.data(), sequential.size(), "sequential.jpg");
    const LoadedPicture b = LoadPictureFromMemory(progressive.data(), progressive.size(), "progressive.jpg");
    const LoadedPicture c = LoadPictureFromMemory(arithmetic.data(), arithmetic.size(), "arithmetic.jpg");
    EXPECT_EQ(a.level.bytes, b.level.bytes);
    EXPECT_EQ(a.level.bytes, c.level.bytes);
}

// Headers, comments and skipped chunks are read only up to the read budget:
// kMaxHeaderBytes before the picture's size is known, and that plus twice the
// decoded size after.  The holes of these files are never read past the budget.
TEST(PictureBudgetTest, ReadersStopAtTheirReadBudget)
{
    fixtures::TempDir dir;
    const Bytes greyPixels(16, 200);
    const Bytes pngHead = [] {
        Bytes png = fixtures::PngBytes(fixtures::Pattern(4, 4), {.layout = fixtures::PngLayout::kRgb});
        png.resize(33);  // signature and IHDR
        return png;
    }();
    const Bytes pngRest = [] {
        const Bytes png = fixtures::PngBytes(fixtures::Pattern(4, 4), {.layout = fixtures::PngLayout::kRgb});
        return Bytes(png.begin() + 33, png.end());
    }();
    // Unknown ancillary chunks of `length` bytes each (their CRCs are wrong,
    // which an ancillary chunk may be).
    const auto chunks = [&](int count, std::uint32_t length) {
        Bytes b = pngHead;
        for (int k = 0; k < count; ++k) {
            hostile::PutBe32(b, length);
            fixtures::PutText(b, "quUX");
            b.resize(b.size() + length + 4, 0);
        }
        b.insert(b.end(), pngRest.begin(), pngRest.end());
        return b;
    };
    // Empty IDAT chunks before the picture's data, each costing libpng the
    // work of a few hundred bytes.
    const auto emptyChunks = [&](int count) {
        Bytes b = pngHead;
        const Bytes empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
        for (int k = 0; k < count; ++k) {
            b.insert(b.end(), empty.begin(), empty.end());
        }
        b.insert(b.end(), pngRest.begin(), pngRest.end());
        return b;
    };
    const std::int64_t chunkLimit = ReadBudget(4 * 4 * 4) / (12 + kPngChunkBytes);
    const std::int64_t over = kMaxHeaderBytes + (1 << 20);
    const std::string headers = "more than " + std::to_string(kMaxHeaderBytes) + " bytes of headers";
    const std::string sized = "more than " + std::to_string(ReadBudget(4 * 4 * 4)) + " bytes to read";
    const struct {
        const char* name;
        std::string path;
        std::string reason;  // "" when it loads
    } cases[] = {
        {"a PGM header comment past the budget",
         WriteWithHole(dir.File("comment.pgm"), Text("P5\n#"), over, Text("\n4 4\n255\n")), headers},
        {"a PGM header comment of a megabyte",
         [&] {
             Bytes tail = Text("\n4 4\n255\n");
             tail.insert(tail.end(), greyPixels.begin(), greyPixels.end());
             return WriteWithHole(dir.File("small-comment.pgm"), Text("P5\n#"), 1 << 20, tail);
         }(),
         ""},
        {"a comment among the samples of a text PGM",
         WriteWithHole(dir.File("samples.pgm"), Text("P2\n4 4\n255\n1 2 #"), over,
                       Text("\n3 4 5 6 7 8 9 1 2 3 4 5 6 7\n")),
         sized},
        {"white space among the samples of a text PGM",
         [&] {
             Bytes b = Text("P2\n4 4\n255\n1 ");
             b.resize(b.size() + static_cast<std::size_t>(over), ' ');
             return fixtures::Write(dir.File("space.pgm"), b);
         }(),
         sized},
        {"a PNG chunk past the budget", fixtures::Write(dir.File("chunk.png"), chunks(1, 17u << 20)),
         "chunk \"quUX\" of 17825792 bytes at 33 passes the " + std::to_string(ReadBudget(4 * 4 * 4)) + " bytes"},
        {"PNG chunks that add up past the budget", fixtures::Write(dir.File("chunks.png"), chunks(3, 6u << 20)),
         "chunk \"quUX\" of 6291456 bytes at 12582969 passes"},
        {"PNG chunks within the budget", fixtures::Write(dir.File("fine.png"), chunks(2, 6u << 20)), ""},
        {"empty PNG chunks past the budget",
         fixtures::Write(dir.File("empty.png"), emptyChunks(static_cast<int>(chunkLimit) + 10)),
         "chunk \"IDAT\" of 0 bytes at "},
        {"empty PNG chunks within the budget",
         fixtures::Write(dir.File("empty-fine.png"), emptyChunks(static_cast<int>(chunkLimit) - 10)), ""},
        {"a JPEG of APP blocks past the budget",
         [&] {
             const Bytes small = fixtures::JpegBytes(fixtures::Pattern(16, 12));
             Bytes b(small.begin(), small.begin() + 2);
             for (std::int64_t k = 0; k < over / 65537; ++k) {
                 b.insert(b.end(), {0xFF, 0xE2, 0xFF, 0xFF});
                 b.resize(b.size() + 65533, 'x');
             }
             b.insert(b.end(), small.begin() + 2, small.end());
             return fixtures::Write(dir.File("app.jpg"), b);
         }(),
         headers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT code = 0;
        const std::string message = RefusalOf(c.path, &code);
        if (c.reason.empty()) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_EQ(code, kImageInvalidData);
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

// The decoded-size limit counts the real bytes of a pixel: a header claiming
// a size that fits with 4 bytes a pixel but not with its own is refused as
// soon as it is read, naming the bytes a pixel; the same size in 8 bits passes
// that check (and fails later, as the data is missing).
TEST(PictureBudgetTest, DecodedSizeCountsTheRealBytesOfAPixel)
{
    const auto png = [](fixtures::PngLayout layout, std::uint32_t width, std::uint32_t height) {
        Bytes b = fixtures::PngBytes(fixtures::Pattern(4, 4), {.layout = layout});
        b.resize(33);
        for (int k = 0; k < 4; ++k) {
            b[16 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
            b[20 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
        }
        const std::uint32_t crc = fixtures::PngCrc(&b[12], 17);
        b.resize(29);
        hostile::PutBe32(b, crc);
        return b;
    };
    const std::string over = "needs more than 256 MiB of decoded pixels";
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"rgba16.png", png(fixtures::PngLayout::kRgba16, 16384, 2049), over + " (8 bytes a pixel)"},
        {"rgba8.png", png(fixtures::PngLayout::kRgba, 16384, 2049), "truncated"},
        {"rgba16-half.png", png(fixtures::PngLayout::kRgba16, 16384, 2048), "truncated"},
        {"ppm16.ppm", Text("P6\n16384 2731\n65535\n"), over + " (6 bytes a pixel)"},
        {"ppm8.ppm", Text("P6\n16384 4096\n255\n"), "truncated"},
        {"pfm.pfm", Text("PF\n16384 1366\n-1.0\n"), over + " (12 bytes a pixel)"},
        {"text.ppm", Text("P3\n16384 1366\n255\n"), over + " (12 bytes a pixel)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = Refusal(c.name, c.bytes);
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace kanvo
