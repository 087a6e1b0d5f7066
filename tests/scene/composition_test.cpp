/*
 * Checks how the sprites of one frame are worked out from the viewport, the picture's size, the
 * view, the progress and the bar's offset, and then how a scene draws them. The first tests call
 * Compose on plain numbers and turn each sprite's source and transform into a screen rectangle.
 * The later ones drive a scene through a rig: device objects are created first, frames are run
 * until there is something to show, and only then are the recorded sprites or the pixels read
 * back. The bar image has a test of its own, because the colours expected on screen depend on its
 * layout.
 */
#include "scene/composition.h"

#include <gtest/gtest.h>

#include <string>

#include "picture/png_image.h"
#include "present/memory_presenter.h"
#include "present/sprite_geometry.h"
#include "scene/module_resource.h"
#include "tests/support/scene_rig.h"

namespace kanvo {
namespace {

// Sprites carry a source and a transform, so tests convert them to screen edges and can compare
// whole pixels.
Rect Destination(const SpriteDraw& d) { return SpriteDestination(d.source, d.transform); }

// The view fields keep their defaults, which select the whole canvas; tests that need another
// view, progress or offset set it on the result.
CompositionInput Input(std::uint32_t w, std::uint32_t h, float dw, float dh)
{
    CompositionInput in;
    in.viewportWidth = w;
    in.viewportHeight = h;
    in.displayWidth = dw;
    in.displayHeight = dh;
    in.barOffset = 0.0;
    return in;
}

// The smaller of the two side ratios sets the scale. For 100 x 400 on 1000 x 500 that is 1.25,
// giving 125 x 500; the edges 437.5 and 562.5 both round up, to 438 and 563, so the width stays
// 125.
TEST(CompositionTest, PictureFillsTheLargestCentredRectangleOfItsProportions)
{
    struct Case {
        const char* what;
        float displayWidth;
        float displayHeight;
        Rect expected;
    };
    const Case cases[] = {
        {"wide: bands above and below", 400.0f, 100.0f, {0, 125, 1000, 375}},
        {"tall: bands at the sides", 100.0f, 400.0f, {438, 0, 563, 500}},
        {"equal ratios", 200.0f, 100.0f, {0, 0, 1000, 500}},
        {"smaller than the screen is enlarged", 20.0f, 10.0f, {0, 0, 1000, 500}},
    };
    for (const Case& c : cases) {
        const Composition comp = Compose(Input(1000, 500, c.displayWidth, c.displayHeight));
        ASSERT_TRUE(comp.visible) << c.what;
        EXPECT_EQ(comp.canvas.source, kWholeCanvas) << c.what;
        EXPECT_EQ(Destination(comp.canvas), c.expected) << c.what;
    }
}

// A single zero side of the picture is enough to hide the frame, and so is an empty viewport with
// a valid picture.
TEST(CompositionTest, NothingIsShownBeforeThefirstPicture)
{
    EXPECT_FALSE(Compose(Input(1000, 500, 0.0f, 0.0f)).visible);
    EXPECT_FALSE(Compose(Input(1000, 500, 300.0f, 0.0f)).visible);
    EXPECT_FALSE(Compose(Input(0, 0, 300.0f, 200.0f)).visible);
}

TEST(CompositionTest, ViewValuesAreRoundedOneByOneAndFillTheDisplayRectangle)
{
    CompositionInput in = Input(1000, 500, 200.0f, 100.0f);
    in.viewX = 10.4f;
    in.viewY = 20.5f;
    in.viewWidth = 100.5f;
    in.viewHeight = 245.6f;
    const Composition comp = Compose(in);
    // Position and size are rounded before they are added: 20.5 becomes 21 and 245.6 becomes 246,
    // so the bottom is 267, where rounding the sum 266.1 would give 266. Halves go up, as 100.5 to
    // 101 shows.
    EXPECT_EQ(comp.canvas.source, (Rect{10, 21, 111, 267}));  // 21 + 246: one past the canvas
    EXPECT_EQ(Destination(comp.canvas), (Rect{0, 0, 1000, 500}));
}

// V is Dw less 40, the knob's travel. At progress 0.5 it has moved 480: the done piece ends at 20
// + 480 = 500, the remaining one starts a pixel later at 501, and the knob spans 490 to 510. At
// either end of the range one track piece has no width.
TEST(CompositionTest, BarPiecesAtTheirPlacesForProgressZeroAndOne)
{
    // 1000 x 500, a picture of the same proportions: L = 0, Dw = 1000, V = 960,
    // the bar's top at 480.
    struct Case {
        double progress;
        Rect left, right, done, remaining, knob;
    };
    const Case cases[] = {
        {0.0, {0, 480, 20, 500}, {980, 480, 1000, 500}, {20, 480, 20, 500}, {21, 480, 981, 500}, {10, 480, 30, 500}},
        {1.0,
         {0, 480, 20, 500},
         {980, 480, 1000, 500},
         {20, 480, 980, 500},
         {981, 480, 981, 500},
         {970, 480, 990, 500}},
        {0.5,
         {0, 480, 20, 500},
         {980, 480, 1000, 500},
         {20, 480, 500, 500},
         {501, 480, 981, 500},
         {490, 480, 510, 500}},
    };
    for (const Case& c : cases) {
        CompositionInput in = Input(1000, 500, 200.0f, 100.0f);
        in.progress = c.progress;
        const Composition comp = Compose(in);
        EXPECT_EQ(comp.bar[0].source, kBarLeftEnd);
        EXPECT_EQ(comp.bar[1].source, kBarRightEnd);
        EXPECT_EQ(comp.bar[2].source, kBarDoneTrack);
        EXPECT_EQ(comp.bar[3].source, kBarRemainingTrack);
        EXPECT_EQ(comp.bar[4].source, kBarKnob);
        EXPECT_EQ(Destination(comp.bar[0]), c.left) << c.progress;
        EXPECT_EQ(Destination(comp.bar[1]), c.right) << c.progress;
        EXPECT_EQ(Destination(comp.bar[2]), c.done) << c.progress;
        EXPECT_EQ(Destination(comp.bar[3]), c.remaining) << c.progress;
        EXPECT_EQ(Destination(comp.bar[4]), c.knob) << c.progress;
    }
}

// The top is the height less 20 plus the offset, rounded: 480 + 7.25 gives 487. All five pieces
// must share it, or the bar would come apart while sliding.
TEST(CompositionTest, BarOffsetAndShortViewportsMoveTheBarOutOfView)
{
    struct Case {
        std::uint32_t height;
        double barOffset;
        int expectedTop;
    };
    const Case cases[] = {
        {500, 0.0, 480},  {500, 20.0, 500},    // top at the bottom edge: hidden
        {500, 7.25, 487}, {19, 0.0, 1 << 28},  // H - 20 wraps: far below (clamped for the renderer)
        {20, 0.0, 0},
    };
    for (const Case& c : cases) {
        CompositionInput in = Input(1000, c.height, 200.0f, 100.0f);
        in.barOffset = c.barOffset;
        const Composition comp = Compose(in);
        for (const SpriteDraw& piece : comp.bar) {
            EXPECT_EQ(Destination(piece).top, c.expectedTop) << c.height << " " << c.barOffset;
        }
    }
}

TEST(CompositionTest, RenderDrawsTheCanvasThenTheFiveBarPiecesInOrder)
{
    test::SceneRig rig(800, 600);
    rig.AddPicture("a.png", 400, 300);
    CSaverScene& s = *rig.scene;
    s.SetWaitForPreparation(true);
    ASSERT_EQ(s.CreateDeviceObjects(rig.device), kOk);
    // Before any picture: nothing drawn.
    s.Render(rig.device, 0.0, 0.0f);
    EXPECT_TRUE(rig.device.sprites.empty());
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.slots.current != nullptr; }));
    // Drops the draws recorded so far, so the count of six belongs to the single Render that
    // follows.
    rig.device.ForgetDraws();
    s.Render(rig.device, 0.0, 0.0f);
    ASSERT_EQ(rig.device.sprites.size(), 6u);
    const int bar = rig.device.sprites[1].textureId;
    const int canvas = rig.device.sprites[0].textureId;
    EXPECT_NE(bar, canvas);
    // Later sprites cover earlier ones, so the knob has to come last to lie over both tracks.
    const Rect order[] = {kBarLeftEnd, kBarRightEnd, kBarDoneTrack, kBarRemainingTrack, kBarKnob};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rig.device.sprites[static_cast<std::size_t>(i + 1)].textureId, bar);
        EXPECT_EQ(rig.device.sprites[static_cast<std::size_t>(i + 1)].source, order[i]);
    }
    EXPECT_EQ(rig.device.sprites[0].destination, (Rect{0, 0, 800, 600}));
}

TEST(CompositionTest, BuiltInBarImageHasItsLayout)
{
    const auto bytes = ModuleResource(kBarImageResource);
    const ArgbImage bar = DecodePngMemory(bytes.data(), bytes.size(), "bar");
    ASSERT_EQ(bar.width, 64);
    ASSERT_EQ(bar.height, 32);
    auto at = [&](int x, int y) {
        return bar.texels[static_cast<std::size_t>(y * 64 + x)];
    };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Only the top left 60 x 20 texels are opaque; the rest must be fully transparent.
            const bool used = x < 60 && y < 20;
            ASSERT_EQ(at(x, y) >> 24, used ? 0xFFu : 0x00u) << x << "," << y;
        }
    }
    EXPECT_EQ(at(2, 0), 0xFFD9D9D9u);                        // gradient, top row
    EXPECT_EQ(at(2, 19), 0xFFB5B5B5u);                       // bottom row
    EXPECT_EQ(at(15, 10), 0xFFFF3333u);                      // bright track core (the done piece's column)
    EXPECT_EQ(at(45, 10), 0xFFB82C2Cu);                      // dark track core (the remaining piece's column)
    EXPECT_EQ(at(15, 5) & 0xFFFFFFu, at(2, 5) & 0xFFFFFFu);  // rows outside the track are grey
    // The knob: grey round, darker in its centre than at its rim.
    const std::uint32_t centre = at(30, 10) & 0xFF;
    const std::uint32_t rim = at(30, 4) & 0xFF;
    EXPECT_LT(centre + 40, rim);
    EXPECT_EQ((at(30, 10) >> 16) & 0xFF, centre);  // grey, not red
    // An unknown id yields empty data.
    EXPECT_EQ(ModuleResource(99).size(), 0u);
}

TEST(CompositionTest, FrameOnTheSoftwareRenderer)
{
    // A 4:3 picture on a 16:9 frame: black at the sides, the canvas between, and the
    // bar over the bottom rows while the first stages draw.
    test::SceneRig rig;
    rig.AddPicture("a.png", 400, 300);
    MemoryPresenter screen(320, 180);
    CSaverScene& s = *rig.scene;
    s.SetWaitForPreparation(true);
    s.Speed = 200;
    ASSERT_EQ(s.CreateDeviceObjects(screen), kOk);
    for (int i = 0; i < 100; ++i) s.OnFrameMove(screen, 0.0, 0.0f);
    // The pixel rows read below count on the bar being fully in view, with its top at 180 - 20 =
    // 160.
    ASSERT_EQ(s.barOffset, 0.0);
    // No sprite covers the side bands, so their black comes from this clear.
    screen.Clear(s.GetClearColor());
    s.Render(screen, 0.0, 0.0f);
    screen.Present();
    const auto pixels = screen.ReadPixels();
    auto at = [&](int x, int y) {
        return pixels[static_cast<std::size_t>(y * 320 + x)];
    };
    // The display rectangle is 240 x 180 at x 40..279.
    for (int y : {0, 90, 179}) {
        EXPECT_EQ(at(20, y), 0u) << y;
        EXPECT_EQ(at(300, y), 0u) << y;
    }
    EXPECT_NE(at(160, 60), 0u);
    EXPECT_EQ(at(40, 60) == 0u, false);
    // Bar rows: the grey ends at both sides of the picture.
    const std::uint32_t leftEnd = at(42, 161);
    EXPECT_EQ((leftEnd >> 16) & 0xFF, leftEnd & 0xFF);
    EXPECT_GT(leftEnd & 0xFF, 0xB0u);
    // Row 170 is row 10 of the bar, the track's core. The limits admit both the bright and the
    // dark red, so the check holds whether the done or the remaining piece covers this column.
    const std::uint32_t track = at(200, 170);
    EXPECT_GT((track >> 16) & 0xFF, 0x90u);  // red
    EXPECT_LT((track >> 8) & 0xFF, 0x50u);
    // Locals are destroyed in reverse order, so the presenter goes before the rig; the scene is
    // shut down while the presenter still exists.
    s.Shutdown();
}

}  // namespace
}  // namespace kanvo
