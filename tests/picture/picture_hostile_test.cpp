// Files built to break the loader: overflowing counters, chunks that lie about
// their length, JPEG files with hundreds of scans.  Each is refused with the
// one-line error naming the file, without a crash and before the work or the
// memory it asks for.
#include <gtest/gtest.h>

#include <cstdint>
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

// Loads `bytes` from a file and returns the error's message ("" when loaded).
std::string Refusal(const std::string& name, const Bytes& bytes, HRESULT* code = nullptr)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::Write(dir.File(name), bytes);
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

// Run-length data that moves the column past 2^31 (runs of 255 that never end
// a row, or deltas of 255 columns) and then writes a pixel: the column stays
// within the row, and the file is refused when it has read all that a picture
// of its size may read.
TEST(PictureHostileTest, RunLengthBmpColumnsNeverLeaveTheRow)
{
    Bytes deltas = hostile::BmpEndlessDeltas(16, 16, (std::size_t{1} << 31) / 255 + 2);
    deltas.insert(deltas.end(), {4, 1});  // a run written at the column reached
    fixtures::PokeLe32(deltas, 2, static_cast<std::uint32_t>(deltas.size()));
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"runs.bmp", hostile::BmpEndlessRuns(16, 16, (std::size_t{1} << 31) / 255 + 2)},
        {"deltas.bmp", deltas},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT code = 0;
        const std::string message = Refusal(c.name, c.bytes, &code);
        EXPECT_EQ(code, kImageInvalidData);
        EXPECT_NE(message.find("more than " + std::to_string(ReadBudget(16 * 16 * 4)) +
                               " bytes to read for a picture of its size"),
                  std::string::npos)
            << message;
    }
}

// A chunk that declares almost 2 GiB in a file of a few dozen bytes is refused
// by its length, before libpng allocates for it, whatever the chunk.
TEST(PictureHostileTest, PngChunkLongerThanTheFileIsRefusedByItsLength)
{
    for (const char* type : {"tEXt", "zTXt", "iTXt", "pCAL", "sPLT", "iCCP", "eXIf", "quUX", "IDAT"}) {
        SCOPED_TRACE(type);
        const Bytes png = hostile::PngLyingChunk(type, 0x7FFFFFF0u);
        ASSERT_LT(png.size(), 64u);
        HRESULT code = 0;
        const std::string message = Refusal("lying.png", png, &code);
        EXPECT_EQ(code, kImageInvalidData);
        EXPECT_NE(message.find(std::string("chunk \"") + type + "\" of 2147483632 bytes"), std::string::npos)
            << message;
    }
}

// Ancillary chunks are skipped unread: a text chunk larger than libpng's own
// chunk limit does not stop a good picture from loading.
TEST(PictureHostileTest, PngWithLargeAncillaryChunksLoads)
{
    const fixtures::Picture picture = fixtures::Pattern(4, 4);
    const Bytes plain = fixtures::PngBytes(picture);
    for (const char* type : {"tEXt", "zTXt", "iCCP", "sPLT"}) {
        SCOPED_TRACE(type);
        Bytes chunk;
        hostile::PutBe32(chunk, 9u << 20);
        fixtures::PutText(chunk, type);
        fixtures::PutText(chunk, "Comment");
        chunk.resize(8 + (9u << 20), 'x');
        const std::uint32_t crc = fixtures::PngCrc(&chunk[4], chunk.size() - 4);
        hostile::PutBe32(chunk, crc);
        Bytes png = plain;  // the chunk goes right after IHDR
        png.insert(png.begin() + 33, chunk.begin(), chunk.end());
        EXPECT_EQ(Refusal("large-chunk.png", png), "");
    }
}

// A progressive JPEG of a few hundred kilobytes declaring 16384 x 7680 in 883
// scans would take many seconds: refused by its scans times its blocks, while
// a small picture may have as many scans as it likes.
TEST(PictureHostileTest, JpegScansAreBoundedByThePictureSize)
{
    HRESULT code = 0;
    const std::string message = Refusal("scans.jpg", hostile::JpegManyScans(16384, 7680), &code);
    EXPECT_EQ(code, kImageInvalidData);
    EXPECT_NE(message.find("JPEG: more decoding work than its size allows (scans or coded data)"), std::string::npos)
        << message;

    EXPECT_EQ(Refusal("small.jpg", hostile::JpegManyScans(300, 200)), "");
}

// Each of our readers checks its own header rather than relying on the kind
// detection in front of it: given any bytes it delivers rows or refuses them.
// (The TGA case, found by fuzzing, claims 143 bits a pixel.)
TEST(PictureHostileTest, ReadersRefuseHeadersTheyCannotRead)
{
    const Bytes tgaCase = [] {
        Bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 24, 0, 0x8F, 0};
        b.insert(b.end(), 64, 0xFF);
        return b;
    }();
    const Bytes garbage(200, 0xFF);
    using Reader = void (*)(PictureFile&, PictureTarget&);
    const struct {
        const char* name;
        Reader read;
    } readers[] = {
        {"BMP", DecodeBmp}, {"TGA", DecodeTga}, {"PPM", DecodePnm},
        {"PFM", DecodePfm}, {"HDR", DecodeHdr}, {"DDS", DecodeDds},
    };
    for (const auto& reader : readers) {
        for (const Bytes* bytes : {&tgaCase, &garbage}) {
            SCOPED_TRACE(std::string(reader.name) + (bytes == &tgaCase ? " given the TGA case" : " given 0xFF bytes"));
            PictureFile file(bytes->data(), bytes->size());
            PictureTarget target;
            EXPECT_THROW(reader.read(file, target), ResultError);
        }
    }
}

}  // namespace
}  // namespace kanvo
