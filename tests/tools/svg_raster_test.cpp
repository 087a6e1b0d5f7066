// The SVG files against the canvas: rsvg-convert (librsvg) rasterises them at
// 256 x 256, and what it draws is compared with what the line drawer drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/random.h"
#include "picture/png_image.h"
#include "raster/software_line.h"
#include "raster/surface.h"
#include "tests/support/scene_rig.h"
#include "tests/support/temp_dir.h"
#include "tools/painting_recorder.h"
#include "tools/svg_painting.h"

namespace kanvo {
namespace {

using test::ReadFile;
using test::TempDir;

// The document rasterised by rsvg-convert at 256 x 256.
ArgbImage Rasterise(const TempDir& dir, const std::string& document)
{
    const std::string svg = dir.File("painting.svg");
    const std::string png = dir.File("painting.png");
    WriteSvgFile(svg, document);
    const std::string command = "rsvg-convert -w 256 -h 256 -o '" + png + "' '" + svg + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << " (Debian's librsvg2-bin, scripts/setup.sh)";
    const std::string bytes = ReadFile(png);
    return DecodePngMemory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), png);
}

int Channel(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// A whole painting of a sample picture: its SVG lines are the strokes of the
// five painting stages, one each, and rasterised it is the canvas within a
// mean of 2 levels a channel.
TEST(SvgRasterTest, APaintingRasterisesToTheCanvas)
{
    test::SceneRig rig;
    rig.AddPicture("a.png", 300, 200, 0);
    ThreadRandom().Seed(5);
    ASSERT_TRUE(rig.Start(5000));
    PaintingRecorder recorder(*rig.scene);
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.scene->PicturesPainted() >= 1; }));

    const CArtwork& artwork = rig.slots.current->Artwork();
    std::size_t painting = 0;
    for (int stage = 0; stage < CArtwork::kDrawingStages; ++stage) painting += artwork.Stage(stage).GetStepCount();
    EXPECT_EQ(recorder.Strokes().size(), painting);
    EXPECT_EQ(recorder.Strokes().size(), rig.scene->Line().GetDrawCount());  // every stroke so far is the painting's
    EXPECT_GT(painting, 20000u);

    TempDir dir("kanvo-svg");
    const std::string document = PaintingSvg(recorder.Strokes());
    // Well-formed XML with one line element a stroke (Python's parser).
    WriteSvgFile(dir.File("count.svg"), document);
    const std::string count = dir.File("count.txt");
    const std::string python =
        "python3 -c 'import sys, xml.etree.ElementTree as t; "
        "print(sum(1 for e in t.parse(sys.argv[1]).iter(\"{http://www.w3.org/2000/svg}line\")))' '" +
        dir.File("count.svg") + "' > '" + count + "'";
    ASSERT_EQ(std::system(python.c_str()), 0) << python;
    EXPECT_EQ(std::stoul(ReadFile(count)), painting);

    const ArgbImage image = Rasterise(dir, document);
    ASSERT_EQ(image.width, kCanvasSize);
    ASSERT_EQ(image.height, kCanvasSize);
    const std::uint32_t* canvas = rig.scene->CanvasSurface()->Pixels();
    long long sum = 0;
    int worst = 0;
    for (std::size_t i = 0; i < image.texels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int error = std::abs(Channel(image.texels[i], shift) - Channel(canvas[i], shift));
            sum += error;
            worst = std::max(worst, error);
        }
    }
    const double mean = static_cast<double>(sum) / (static_cast<double>(image.texels.size()) * 3.0);
    std::printf("SVG against the canvas: mean error %.3f levels a channel, worst %d\n", mean, worst);
    EXPECT_LE(mean, 2.0);
}

// The segments the stages draw, one in each 32 x 32 cell, opaque black, and
// segments anywhere: rsvg (its aliased rendering, as the document asks) covers
// exactly the texels the line drawer covers, but for texels whose centre lies on
// the segment's outline, which each renderer gives to one side by its own rule
// (the line drawer: to the quad when the side is a top or a left one).
TEST(SvgRasterTest, EachSegmentCoversTheTexelsTheLineDrawerCovers)
{
    struct Segment {
        Vec2 p0;
        Vec2 p1;
        float width;
    };
    std::vector<Segment> segments;
    // Contours (jittered whole numbers), fills and dabs (a half in x) at the
    // stages' widths: long, short, steep, shallow, diagonal.
    const Vec2 shapes[][2] = {{{-6, 0}, {6, 0}},      {{0, -6}, {0, 6}},       {{-5, -5}, {5, 5}},
                              {{-2, -7}, {2, 7}},     {{-7, 2}, {7, -2}},      {{0.5f, 0}, {1.5f, 1}},
                              {{0.5f, 0}, {1.5f, 0}}, {{-3.5f, 1}, {4.5f, -2}}};
    for (float width : {1.5f, 3.0f, 4.5f, 6.0f, 9.0f, 12.0f, 18.0f}) {
        for (const auto& shape : shapes) segments.push_back({shape[0], shape[1], width});
    }
    for (float width : {2.2f, 4.3f, 8.9f}) {
        segments.push_back({{-7.3f, -1.2f}, {6.1f, 2.45f}, width});
        segments.push_back({{1.15f, -8.3f}, {-2.4f, 7.7f}, width});
    }
    constexpr int kCell = 32;
    constexpr int kCells = kCanvasSize / kCell;
    ASSERT_LE(segments.size(), static_cast<std::size_t>(kCells * kCells));
    Surface canvas(kCanvasSize, kCanvasSize);
    std::fill(canvas.Pixels(), canvas.Pixels() + kCanvasSize * kCanvasSize, 0xFFFFFFFFu);
    std::vector<PaintedStroke> strokes;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Vec2 centre{static_cast<float>(static_cast<int>(i) % kCells * kCell + kCell / 2),
                          static_cast<float>(static_cast<int>(i) / kCells * kCell + kCell / 2)};
        const Segment& s = segments[i];
        const PaintedStroke stroke{
            {centre.x + s.p0.x, centre.y + s.p0.y}, {centre.x + s.p1.x, centre.y + s.p1.y}, s.width, 0xFF000000u};
        RasterizeLine(canvas, stroke.p0, stroke.p1, stroke.width, stroke.argb);
        strokes.push_back(stroke);
    }
    TempDir dir("kanvo-svg");
    const ArgbImage image = Rasterise(dir, PaintingSvg(strokes));
    ASSERT_EQ(image.width, kCanvasSize);
    int covered = 0;
    int ties = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const int left = static_cast<int>(i) % kCells * kCell;
        const int top = static_cast<int>(i) / kCells * kCell;
        const PaintedStroke& s = strokes[i];
        const double dx = s.p1.x - s.p0.x;
        const double dy = s.p1.y - s.p0.y;
        const double length = std::hypot(dx, dy);
        for (int y = top; y < top + kCell; ++y) {
            for (int x = left; x < left + kCell; ++x) {
                const bool drawn = canvas.Pixels()[y * kCanvasSize + x] != 0xFFFFFFFFu;
                const bool rsvg = Channel(image.texels[y * kCanvasSize + x], 8) < 128;
                covered += drawn ? 1 : 0;
                if (drawn == rsvg) continue;
                // The texel centre along the segment and across it.
                const double along = ((x - s.p0.x) * dx + (y - s.p0.y) * dy) / length;
                const double across = std::abs((y - s.p0.y) * dx - (x - s.p0.x) * dy) / length;
                constexpr double kOn = 1e-4;
                const bool onSide = std::abs(across - s.width / 2) < kOn && along > -kOn && along < length + kOn;
                const bool onEnd =
                    (std::abs(along) < kOn || std::abs(along - length) < kOn) && across < s.width / 2 + kOn;
                EXPECT_TRUE(onSide || onEnd)
                    << "segment " << i << ": texel " << x << "," << y << (drawn ? " drawn" : " not drawn")
                    << " by the line drawer, along " << along << ", across " << across;
                ++ties;
            }
        }
    }
    std::printf("%d texels covered; %d on an outline given to the other side by rsvg\n", covered, ties);
}

}  // namespace
}  // namespace kanvo
