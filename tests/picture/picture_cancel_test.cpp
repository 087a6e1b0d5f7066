// A load stops once its cancel flag is set: every reader's own checks (the
// reads of the file, the rows of the box filter, libjpeg's progress monitor),
// whether the flag was set before the load or while it runs, with the one-line
// error naming the file and nothing left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/cancel_flag.h"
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
using Reader = void (*)(PictureFile&, PictureTarget&);

Bytes Header(const std::string& text, std::size_t payload)
{
    Bytes b(text.begin(), text.end());
    b.resize(b.size() + payload, 0);
    return b;
}

struct ReaderCase {
    const char* name;
    Reader read;
    Bytes bytes;
};

// Each reader, given a good small picture and a flag already set, stops by its
// own checks (LoadPicture's check before it starts is not in the way here).
TEST(PictureCancelTest, EveryReaderStopsWhenItsFlagIsSet)
{
    const fixtures::Picture p = fixtures::Pattern(40, 30);
    const ReaderCase cases[] = {
        {"BMP", DecodeBmp, fixtures::BmpBytes(p)},
        {"RLE BMP", DecodeBmp, hostile::BmpRleBomb(40, 30)},
        {"JPEG", DecodeJpeg, fixtures::JpegBytes(p)},
        {"progressive JPEG", DecodeJpeg, fixtures::JpegBytes(p, {.progressive = true})},
        {"PNG", DecodePng, fixtures::PngBytes(p)},
        {"interlaced PNG", DecodePng, fixtures::PngBytes(p, {.interlaced = true})},
        {"TGA", DecodeTga, fixtures::TgaBytes(p)},
        {"HDR", DecodeHdr, hostile::HdrRleBomb(40, 30)},
        {"PFM", DecodePfm, Header("Pf\n40 30\n-1.0\n", 40 * 30 * 4)},
        {"PPM", DecodePnm, fixtures::PpmBytes(p)},
        {"text PPM", DecodePnm, fixtures::PpmBytes(p, true)},
        {"DDS", DecodeDds, fixtures::DdsA8R8G8B8Bytes(p)},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        CancelFlag cancel;
        cancel.Cancel();
        PictureFile file(c.bytes.data(), c.bytes.size());
        file.SetCancel(&cancel);
        PictureTarget target(file, &cancel);
        try {
            c.read(file, target);
            ADD_FAILURE() << "decoded in spite of the flag";
        } catch (const ResultError& error) {
            EXPECT_EQ(error.code(), kAborted);
            EXPECT_STREQ(error.what(), "loading was stopped");
        }
        // Without the flag the same bytes decode.
        PictureFile again(c.bytes.data(), c.bytes.size());
        PictureTarget plain(again, nullptr);
        EXPECT_NO_THROW(c.read(again, plain));
    }
}

// Through the loader, from a file or from memory: the error names the file.
TEST(PictureCancelTest, LoadWithTheFlagSetIsStoppedNamingTheFile)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::Write(dir.File("stopped.png"), fixtures::PngBytes(fixtures::Pattern(8, 8)));
    CancelFlag cancel;
    EXPECT_NO_THROW((void)LoadPicture(path, &cancel));
    cancel.Cancel();
    const Bytes bytes = fixtures::PngBytes(fixtures::Pattern(8, 8));
    const std::function<void()> loads[] = {
        [&] { (void)LoadPicture(path, &cancel); },
        [&] { (void)LoadPictureFromMemory(bytes.data(), bytes.size(), path, &cancel); },
    };
    for (const auto& load : loads) {
        try {
            load();
            ADD_FAILURE() << "loaded in spite of the flag";
        } catch (const ResultError& error) {
            EXPECT_EQ(error.code(), kAborted);
            EXPECT_EQ(std::string(error.what()), "picture \"" + path + "\": loading was stopped");
        }
    }
}

// A load in flight on another thread stops when the flag is set: a picture of
// every reader that takes a tenth of a second or more to decode, cancelled a
// few milliseconds after its load began (in a file for one, to cover the reads
// of a file).
TEST(PictureCancelThreadTest, LoadInFlightStopsWhenCancelled)
{
    const struct {
        const char* name;
        std::function<Bytes()> make;
    } cases[] = {
        {"bomb.bmp",
         [] {
             return hostile::BmpRleBomb(16384, 4096);
         }},
        {"bomb.tga",
         [] {
             return hostile::TgaRleBomb(16384, 4096);
         }},
        {"bomb.hdr",
         [] {
             return hostile::HdrFlatRepeatBomb(16384, 4096);
         }},
        {"zeros.png",
         [] {
             return hostile::PngZeros(16384, 4096);
         }},
        {"empty-blocks.jpg",
         [] {
             return hostile::JpegEmptyBlocks(16384, 16384);
         }},
        {"scans.jpg",
         [] {
             return hostile::JpegManyScans(4096, 4096, 40);
         }},
        {"large.ppm",
         [] {
             return Header("P6\n4096 4096\n255\n", std::size_t{4096} * 4096 * 3);
         }},
        {"text.pgm",
         [] {
             Bytes b = Header("P2\n4096 4096\n255\n", 0);
             const std::size_t start = b.size();
             b.resize(start + std::size_t{4096} * 4096 * 2, ' ');
             for (std::size_t k = start; k < b.size(); k += 2) {
                 b[k] = '7';
             }
             return b;
         }},
        {"large.pfm",
         [] {
             return Header("Pf\n4096 4096\n-1.0\n", std::size_t{4096} * 4096 * 4);
         }},
        {"large.dds",
         [] {
             return fixtures::DdsBytes(16384, 4096, {0x4, fixtures::DdsFourCC("DXT1"), 0, {0, 0, 0, 0}},
                                       Bytes(std::size_t{16384} * 4096 / 2));
         }},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        const bool fromFile = std::string(c.name) == "large.ppm";
        const std::string path = fromFile ? fixtures::Write(dir.File(c.name), bytes) : c.name;
        CancelFlag cancel;
        HRESULT code = kOk;
        std::string message;
        std::thread worker([&] {
            try {
                if (fromFile) {
                    (void)LoadPicture(path, &cancel);
                } else {
                    (void)LoadPictureFromMemory(bytes.data(), bytes.size(), path, &cancel);
                }
            } catch (const ResultError& error) {
                code = error.code();
                message = error.what();
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel.Cancel();
        worker.join();
        EXPECT_EQ(code, kAborted) << message;
        EXPECT_EQ(message, "picture \"" + path + "\": loading was stopped");
    }
}

}  // namespace
}  // namespace kanvo
