/*
 * Feeds FrameSink small frames that each hold one flat number, then checks what comes out of its
 * two outlets: the video callback and the PNG files. Submit hands over a frame with a file name,
 * empty for none, and a flag for the video; Finish has to come before the results are read. One
 * test follows 60 frames through a small and a larger queue, the other makes each outlet fail and
 * looks for the reason in Error.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/png_image.h"
#include "tests/support/temp_dir.h"
#include "tools/frame_sink.h"

namespace kanvo {
namespace {

using test::ReadFile;
using test::TempDir;

constexpr int kWidth = 12;
constexpr int kHeight = 5;
constexpr int kPitch = 16;

// Frame `n`: every texel n, in rows kPitch apart (the gaps hold what no frame has).
std::vector<std::uint32_t> FrameOf(std::uint32_t n)
{
    // Four texels at the end of each row of 16 stay 0xFFFFFFFF, so code that ignores the pitch
    // picks one up and shows it.
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(kPitch) * kHeight, 0xFFFFFFFFu);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) texels[static_cast<std::size_t>(y) * kPitch + x] = n;
    }
    return texels;
}

std::string PngName(std::uint32_t n)
{
    std::string name = "f";
    name += std::to_string(n);
    name += ".png";
    return name;
}

TEST(FrameSinkThreadTest, VideoFramesKeepTheirOrderAndPngFilesTheirFrame)
{
    // Room for one waiting frame and for the default few.
    for (const std::size_t maxBytes : {std::size_t{1}, std::size_t{256} << 20}) {
        TempDir dir("kanvo-sink");
        std::vector<std::uint32_t> seen;  // the video thread's alone until Finish
        bool rowsPacked = true;
        // Declared after the folder, seen and rowsPacked, so an ASSERT that returns early destroys
        // the sink before the things its callback writes to.
        FrameSink sink(
            kWidth, kHeight, 3,
            [&](const std::uint32_t* texels) {
                for (int i = 0; i < kWidth * kHeight; ++i) rowsPacked = rowsPacked && texels[i] == texels[0];
                seen.push_back(texels[0]);
            },
            maxBytes);
        EXPECT_EQ(sink.Capacity(), maxBytes == 1 ? 1u : 5u);
        for (std::uint32_t n = 0; n < 60; ++n) {
            const std::vector<std::uint32_t> frame = FrameOf(n);
            // Frame 0 goes to both outlets, 2 to the video only, 3 to a file only and 1 to
            // neither.
            const std::string png = n % 3 == 0 ? dir.File(PngName(n)) : std::string();
            ASSERT_TRUE(sink.Submit(frame.data(), kPitch, png, n % 2 == 0));
        }
        ASSERT_TRUE(sink.Finish()) << sink.Error();
        std::vector<std::uint32_t> expected;
        for (std::uint32_t n = 0; n < 60; n += 2) expected.push_back(n);
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(rowsPacked);
        for (std::uint32_t n = 0; n < 60; n += 3) {
            const std::string bytes = ReadFile(dir.File(PngName(n)));
            const ArgbImage image =
                DecodePngMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), "frame");
            ASSERT_EQ(image.texels.size(), static_cast<std::size_t>(kWidth * kHeight));
            // The frames carry no alpha, but the files come back opaque: frame 57 reads as
            // 0xFF000039.
            EXPECT_EQ(image.texels[0], n | 0xFF000000u);
            EXPECT_EQ(image.texels.back(), n | 0xFF000000u);
        }
        EXPECT_EQ(dir.Entries().size(), 20u);
    }
}

TEST(FrameSinkThreadTest, AFailedWriteStopsTheSinkWithItsReason)
{
    TempDir dir("kanvo-sink");
    std::atomic<int> written{0};
    FrameSink sink(kWidth, kHeight, 2, [&](const std::uint32_t*) {
        if (++written == 5) throw std::runtime_error("the video stopped");
    });
    bool refused = false;
    for (std::uint32_t n = 0; n < 1000 && !refused; ++n) {
        const std::vector<std::uint32_t> frame = FrameOf(n);
        // The callback fails on a frame handed over earlier, so the refusal comes at some later
        // Submit; 1000 only bounds the wait.
        refused = !sink.Submit(frame.data(), kPitch, "", true);
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(sink.Error(), "the video stopped");
    EXPECT_FALSE(sink.Finish());
    EXPECT_EQ(written.load(), 5);  // nothing is written after the failure
    const std::vector<std::uint32_t> frame = FrameOf(0);
    EXPECT_FALSE(sink.Submit(frame.data(), kPitch, dir.File("late.png"), false));
    EXPECT_TRUE(dir.Entries().empty());

    // A PNG file that cannot be written names itself.
    FrameSink pngs(kWidth, kHeight, 2, nullptr);
    // Submit merely accepts the frame here; the missing folder shows up in Finish, once the file
    // has been tried.
    EXPECT_TRUE(pngs.Submit(frame.data(), kPitch, dir.File("missing/a.png"), false));
    EXPECT_FALSE(pngs.Finish());
    EXPECT_NE(pngs.Error().find(dir.File("missing/a.png")), std::string::npos) << pngs.Error();
}

}  // namespace
}  // namespace kanvo
