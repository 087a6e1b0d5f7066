// The sharp canvas: the same strokes, drawn k times larger on a canvas of k x 256
// texels a side, seen at the unscaled size (each k x k block's mean) close to the
// canvas of scale 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "core/random.h"
#include "engine/artwork.h"
#include "raster/software_line.h"
#include "scene/composition.h"
#include "tests/support/scene_rig.h"

namespace kanvo {
namespace {

// The mean of each k x k block of `sharp`, channel by channel, rounded.
std::vector<std::uint32_t> BoxDown(const Surface& sharp, int k)
{
    const int side = sharp.GetWidth() / k;
    const std::uint32_t* texels = sharp.Pixels();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int sums[3] = {0, 0, 0};
            for (int dy = 0; dy < k; ++dy) {
                const std::uint32_t* row = texels + static_cast<std::ptrdiff_t>(y * k + dy) * sharp.GetWidth() + x * k;
                for (int dx = 0; dx < k; ++dx) {
                    for (int c = 0; c < 3; ++c) sums[c] += static_cast<int>((row[dx] >> (8 * c)) & 0xFFu);
                }
            }
            std::uint32_t texel = 0;
            for (int c = 0; c < 3; ++c) texel |= static_cast<std::uint32_t>((sums[c] + k * k / 2) / (k * k)) << (8 * c);
            out[static_cast<std::size_t>(y) * side + x] = texel;
        }
    }
    return out;
}

std::vector<std::uint32_t> Texels(const Surface& s) { return {s.Pixels(), s.Pixels() + s.GetWidth() * s.GetHeight()}; }

// How far two 256 x 256 canvases are apart, channel by channel, in levels.
struct Difference {
    double mean = 0;      // over every channel of every texel
    double beyond32 = 0;  // share of texels with a channel more than 32 levels apart
    int worst = 0;        // the largest, at (worstX, worstY)
    int worstX = 0;
    int worstY = 0;
};

Difference Compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    Difference d;
    long long sum = 0;
    int beyond = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int most = 0;
        for (int c = 0; c < 3; ++c) {
            const int v =
                std::abs(static_cast<int>((a[i] >> (8 * c)) & 0xFFu) - static_cast<int>((b[i] >> (8 * c)) & 0xFFu));
            sum += v;
            most = std::max(most, v);
        }
        beyond += most > 32 ? 1 : 0;
        if (most > d.worst) {
            d.worst = most;
            d.worstX = static_cast<int>(i % kCanvasSize);
            d.worstY = static_cast<int>(i / kCanvasSize);
        }
    }
    d.mean = static_cast<double>(sum) / (3.0 * static_cast<double>(a.size()));
    d.beyond32 = static_cast<double>(beyond) / static_cast<double>(a.size());
    return d;
}

// Paints the folder's one picture until it is painted (the pause), on a screen of
// `height` rows, with the main generator started from `seed`; the canvas.
struct Painted {
    int scale = 0;
    std::vector<std::uint32_t> texels;
};

Painted Paint(bool sharp, int height, std::uint32_t seed)
{
    test::SceneRig rig(height * 16 / 9, height);
    rig.AddPicture("a.png", 450, 300);
    CSaverScene& s = *rig.scene;
    s.Sharp = sharp;
    ThreadRandom().Seed(seed);
    EXPECT_TRUE(rig.Start(3000));
    EXPECT_TRUE(rig.FramesUntil([&] { return s.PicturesPainted() >= 1; }));
    return Painted{s.CanvasScale(), Texels(*s.CanvasSurface())};
}

TEST(SharpCanvasTest, CanvasScaleIsTheLargestPowerOfTwoTheScreensHeightHolds)
{
    struct Case {
        bool sharp;
        int height;
        int scale;
    };
    const Case cases[] = {
        {true, 1080, 4}, {true, 2160, 8}, {true, 4320, 8}, {true, 1024, 4}, {true, 1023, 2},
        {true, 720, 2},  {true, 511, 1},  {true, 0, 1},    {true, -5, 1},   {false, 2160, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CanvasScaleFor(c.sharp, c.height), c.scale) << c.sharp << " " << c.height;
    }
}

TEST(SharpCanvasTest, AWholePaintingSeenAtTheUnscaledSizeIsTheUnscaledPainting)
{
    // The same picture and seed at scale 1 and sharp on 576 and 1080 rows (scale 2
    // and 4), every stage up to the pause.  Box-filtered, the sharp canvas differs
    // from the unscaled one only where a stroke's side cuts through a texel: the
    // unscaled drawer covers a texel whole or not at all, the sharp one the part of
    // it the stroke covers.  Bound: a mean of at most 1 level a channel, and at
    // most 1 % of the texels more than 32 levels apart (the worst pixel is printed;
    // here 0.45 and 0.28 levels, 0.13 % and 0.02 %, the worst 55 and 49 levels).
    const Painted plain = Paint(false, 576, 2026);
    ASSERT_EQ(plain.scale, 1);
    for (const int height : {576, 1080}) {
        const Painted sharp = Paint(true, height, 2026);
        const int k = sharp.scale;
        ASSERT_EQ(k, height == 576 ? 2 : 4);
        Surface surface(kCanvasSize * k, kCanvasSize * k);
        std::copy(sharp.texels.begin(), sharp.texels.end(), surface.Pixels());
        const Difference d = Compare(BoxDown(surface, k), plain.texels);
        std::printf("scale %d: mean difference %.2f levels, %.2f %% of the texels more than 32 apart, worst %d at "
                    "(%d, %d)\n",
                    k, d.mean, 100.0 * d.beyond32, d.worst, d.worstX, d.worstY);
        EXPECT_LE(d.mean, 1.0);
        EXPECT_LE(d.beyond32, 0.01);
        // Drawn at its own resolution: not a texel-for-block copy of scale 1.
        EXPECT_NE(BoxDown(surface, k), plain.texels);
    }
}

// A tiny fixture: four flat quadrants, each prepared on a worker of its own
// (whose generator starts as every worker's does).
std::unique_ptr<CArtwork> QuadrantArtwork(std::int32_t* speed, std::int32_t* duration)
{
    SourceImage image{};
    image.sourceWidth = 64;
    image.sourceHeight = 64;
    const std::uint32_t colours[4] = {0x2050A0, 0xE0C040, 0x30A050, 0x802020};
    for (int i = 0; i < kCanvasPixels; ++i) {
        const int x = i % kCanvasSize;
        const int y = i / kCanvasSize;
        const std::uint32_t c = colours[(x >= 128 ? 1 : 0) + (y >= 128 ? 2 : 0)];
        image.pixels[4 * i + 0] = static_cast<std::uint8_t>(c);
        image.pixels[4 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        image.pixels[4 * i + 2] = static_cast<std::uint8_t>(c >> 16);
        image.pixels[4 * i + 3] = 255;
    }
    auto artwork = std::make_unique<CArtwork>();
    artwork->SetSource(image);
    artwork->BuildStages(false, PauseTiming{speed, duration});
    std::thread worker([&] { artwork->PrepareStages(); });
    worker.join();
    return artwork;
}

TEST(SharpCanvasTest, EveryStageLeavesItsMarkAtScaleEight)
{
    // Stage by stage, the same artwork drawn at scale 1 and 8 with the same
    // jitter: each drawing stage changes both canvases with the same strokes, and
    // its mark seen at the unscaled size is the unscaled mark; the pause draws
    // nothing.  The canvases start as the scene's does, white.
    std::int32_t speed = 50;
    std::int32_t duration = 1;
    std::unique_ptr<CArtwork> art[2] = {QuadrantArtwork(&speed, &duration), QuadrantArtwork(&speed, &duration)};
    Surface plain(kCanvasSize, kCanvasSize);
    Surface sharp(kCanvasSize * 8, kCanvasSize * 8);
    plain.Clear(0xFFFFFFFFu);
    sharp.Clear(0xFFFFFFFFu);
    SoftwareLine lines[2] = {SoftwareLine(&plain), SoftwareLine(&sharp, 8)};
    std::uint32_t seeds[2] = {99, 99};  // each side's main generator
    const char* const names[7] = {"contour 4", "contour 8", "fill 8", "fill 64", "dab", "pause", "wipe"};
    for (int stage = 0; stage < 7; ++stage) {
        SCOPED_TRACE(names[stage]);
        const std::vector<std::uint32_t> before[2] = {Texels(plain), Texels(sharp)};
        std::uint64_t draws[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            ThreadRandom().Seed(seeds[side]);
            const std::uint64_t drawsBefore = lines[side].GetDrawCount();
            while (art[side]->GetCurrentStage() == stage) {
                ASSERT_GT(art[side]->TakeSteps(lines[side], 1000000), 0);
            }
            draws[side] = lines[side].GetDrawCount() - drawsBefore;
            seeds[side] = static_cast<std::uint32_t>(ThreadRandom().Next());  // carries the state on
        }
        EXPECT_EQ(draws[0], draws[1]);
        const bool changed[2] = {Texels(plain) != before[0], Texels(sharp) != before[1]};
        EXPECT_EQ(changed[0], stage != 5);
        EXPECT_EQ(changed[1], stage != 5);
        const Difference d = Compare(BoxDown(sharp, 8), Texels(plain));
        std::printf("after %-9s (%llu strokes): mean difference %.2f levels, %.2f %% of the texels more than 32 "
                    "apart, worst %d at (%d, %d)\n",
                    names[stage], static_cast<unsigned long long>(draws[0]), d.mean, 100.0 * d.beyond32, d.worst,
                    d.worstX, d.worstY);
        EXPECT_LE(d.mean, 1.0);
        EXPECT_LE(d.beyond32, 0.01);
    }
    EXPECT_TRUE(art[0]->IsFinished());
    EXPECT_TRUE(art[1]->IsFinished());
    EXPECT_EQ(lines[0].GetWork(), lines[1].GetWork());  // the same budget at every scale
}

TEST(SharpCanvasTest, TheCanvasScaleFollowsTheScreenAtResetsAndTheSettingAtTheNextPicture)
{
    test::SceneRig rig(1920, 1080);
    rig.AddPicture("a.png", 320, 240);
    rig.AddPicture("b.png", 240, 320, 1);
    CSaverScene& s = *rig.scene;
    s.Sharp = true;
    s.Zoom = false;
    ASSERT_TRUE(rig.Start(2000));
    EXPECT_EQ(s.CanvasScale(), 4);
    ASSERT_EQ(s.CanvasSurface()->GetWidth(), 1024);
    EXPECT_EQ(s.viewWidth, 1024.0f);  // the view is in the canvas's texels
    const auto allWhite = [&] {
        const std::vector<std::uint32_t> t = Texels(*s.CanvasSurface());
        return std::all_of(t.begin(), t.end(), [](std::uint32_t v) { return v == 0x00FFFFFFu; });
    };
    EXPECT_TRUE(allWhite());
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.slots.current && s.progress > 0.3; }));
    EXPECT_FALSE(allWhite());
    // The composition shows the whole 1024 x 1024 canvas.
    rig.device.ForgetDraws();
    s.Render(rig.device, 0.0, 0.0f);
    ASSERT_FALSE(rig.device.sprites.empty());
    EXPECT_EQ(rig.device.sprites[0].source, (Rect{0, 0, 1024, 1024}));

    // A reset on a screen of 2160 rows: a white canvas at scale 8, the view with it.
    s.ReleaseDeviceObjects();
    test::RecordingPresenter large(3840, 2160);
    const auto frame = [&] {
        s.OnFrameMove(large, 0.0, 0.0f);
        if (s.HasNewFrame()) s.Render(large, 0.0, 0.0f);
    };
    ASSERT_EQ(s.CreateDeviceObjects(large), kOk);
    EXPECT_EQ(s.CanvasScale(), 8);
    EXPECT_EQ(s.CanvasSurface()->GetWidth(), 2048);
    EXPECT_TRUE(allWhite());
    EXPECT_NEAR(s.viewWidth, 2048.0f, 8.0f);

    // Sharp off in mid-picture: the picture goes on at scale 8; the next one is
    // drawn at scale 1, on what the canvas showed.
    for (int i = 0; i < 100000 && !(rig.slots.current && s.progress > 0.2); ++i) frame();
    ASSERT_TRUE(rig.slots.current && s.progress > 0.2);
    s.Sharp = false;
    const CArtwork* current = &rig.slots.current->Artwork();
    frame();
    EXPECT_EQ(s.CanvasScale(), 8);
    for (int i = 0; i < 100000 && &rig.slots.current->Artwork() == current; ++i) {
        frame();
        if (!rig.slots.current) frame();
    }
    ASSERT_NE(&rig.slots.current->Artwork(), current);
    EXPECT_EQ(s.CanvasScale(), 1);
    EXPECT_EQ(s.CanvasSurface()->GetWidth(), 256);
    EXPECT_FALSE(allWhite());
    EXPECT_LE(s.viewWidth, 256.5f);

    // And on again at the next picture: each texel becomes a block, so that the
    // canvas looks as it did.
    const std::vector<std::uint32_t> small = Texels(*s.CanvasSurface());
    s.Sharp = true;
    s.Speed = 0;
    rig.slots.current.reset();  // as a finished picture leaves
    frame();
    ASSERT_NE(rig.slots.current, nullptr);
    ASSERT_EQ(s.CanvasScale(), 8);
    Surface grown(2048, 2048);
    const std::vector<std::uint32_t> big = Texels(*s.CanvasSurface());
    std::copy(big.begin(), big.end(), grown.Pixels());
    EXPECT_EQ(BoxDown(grown, 8), small);
    EXPECT_EQ(big[2047 * 2048 + 2047], small[255 * 256 + 255]);
    s.ReleaseDeviceObjects();
}

}  // namespace
}  // namespace kanvo
