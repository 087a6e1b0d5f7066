// Frames drawn from damage: only the screen area that the strokes and the bar
// changed is drawn again, and the result must be the frame a whole redraw gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "present/memory_presenter.h"
#include "present/sprite_geometry.h"
#include "scene/composition.h"
#include "tests/support/scene_rig.h"

namespace kanvo {
namespace {

// Draws every frame twice: into `damaged`, clip and all, and into `whole`, which
// ignores clips and so always gets the whole frame.  Their pixels then compare a
// frame built up from damaged frames with a full redraw of the same state.
class TwinTexture : public PresenterTexture {
public:
    TwinTexture(std::unique_ptr<PresenterTexture> a, std::unique_ptr<PresenterTexture> b)
        : damaged(std::move(a)), whole(std::move(b))
    {
    }
    int Width() const noexcept override { return damaged->Width(); }
    int Height() const noexcept override { return damaged->Height(); }
    std::unique_ptr<PresenterTexture> damaged;
    std::unique_ptr<PresenterTexture> whole;
};

class TwinPresenter : public Presenter {
public:
    TwinPresenter(int width, int height) : damaged(width, height), whole(width, height) {}

    std::unique_ptr<PresenterTexture> CreateTexture(int w, int h, TextureUse use) override
    {
        return std::make_unique<TwinTexture>(damaged.CreateTexture(w, h, use), whole.CreateTexture(w, h, use));
    }
    void UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch) override
    {
        auto& twin = static_cast<TwinTexture&>(texture);
        damaged.UpdateTexture(*twin.damaged, texels, pitch);
        whole.UpdateTexture(*twin.whole, texels, pitch);
    }
    // The damaged frames' texture gets only the changed texels, the whole frames'
    // all of them.
    void UpdateTextureAreas(PresenterTexture& texture, const std::uint32_t* texels, int pitch,
                            const std::vector<Rect>& areas) override
    {
        auto& twin = static_cast<TwinTexture&>(texture);
        damaged.UpdateTextureAreas(*twin.damaged, texels, pitch, areas);
        whole.UpdateTexture(*twin.whole, texels, pitch);
        ++areaUpdates;
    }
    ViewportSize Viewport() const override { return damaged.Viewport(); }
    void Clear(std::uint32_t argb) override
    {
        damaged.Clear(argb);
        whole.Clear(argb);
    }
    void DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform) override
    {
        const auto& twin = static_cast<const TwinTexture&>(texture);
        damaged.DrawSprite(*twin.damaged, source, transform);
        whole.DrawSprite(*twin.whole, source, transform);
    }
    void DrawTriangles(const PresenterVertex*, int, const PresenterTexture*) override {}
    void SetClip(const Rect* clip) override { damaged.SetClip(clip); }
    void SetClipRects(const std::vector<Rect>& clip) override { damaged.SetClipRects(clip); }
    void Present() override
    {
        damaged.Present();
        whole.Present();
    }
    bool KeepsFrame() override { return damaged.KeepsFrame(); }

    MemoryPresenter damaged;
    MemoryPresenter whole;
    int areaUpdates = 0;
};

int ChannelDifference(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift : {0, 8, 16}) {
        worst =
            std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu)));
    }
    return worst;
}

TEST(FrameDamageTest, DamagedFramesEqualWholeRedrawsThroughAWholePainting)
{
    struct Case {
        bool zoom;
        int width;
        int height;
        bool sharp = false;
    };
    // Two sizes: one that scales the canvas by a whole-ish factor and an odd one;
    // and the sharp canvas (scale 2 on 512 rows, its texels shown nearly 1:1).
    for (const Case c : {Case{false, 480, 270}, Case{true, 480, 270}, Case{false, 333, 251}, Case{true, 333, 251},
                         Case{false, 601, 512, true}, Case{true, 601, 512, true}}) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + ", " + std::to_string(c.width) + " x " +
                     std::to_string(c.height) + (c.sharp ? ", sharp" : ""));
        test::SceneRig rig;
        rig.AddPicture("a.png", 450, 300);
        TwinPresenter screen(c.width, c.height);
        CSaverScene& s = *rig.scene;
        s.SetWaitForPreparation(true);
        s.Speed = 250;
        s.Duration = 0;
        s.Zoom = c.zoom;
        s.Sharp = c.sharp;
        ASSERT_EQ(s.CreateDeviceObjects(screen), kOk);
        ASSERT_EQ(s.CanvasScale(), c.sharp ? 2 : 1);
        int damagedFrames = 0;
        int wholeFrames = 0;
        int worst = 0;
        long long differing = 0;
        while (s.PicturesFinished() < 1) {
            s.OnFrameMove(screen, 0.0, 0.0f);
            if (!s.HasNewFrame()) continue;
            const std::optional<std::vector<Rect>> area =
                screen.KeepsFrame() ? s.FrameDamage(screen.Viewport()) : std::nullopt;
            if (area) screen.SetClipRects(*area);
            screen.Clear(s.GetClearColor());
            s.Render(screen, 0.0, 0.0f);
            if (area) screen.SetClip(nullptr);
            screen.Present();
            (area ? damagedFrames : wholeFrames) += 1;
            const std::uint32_t* a = screen.damaged.Pixels();
            const std::uint32_t* b = screen.whole.Pixels();
            const int pitch = screen.damaged.PitchInTexels();
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const std::size_t i =
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) + static_cast<std::size_t>(x);
                    const int d = ChannelDifference(a[i], b[i]);
                    worst = std::max(worst, d);
                    differing += d != 0 ? 1 : 0;
                }
            }
        }
        s.Shutdown();
        std::printf(
            "zoom %d, %d x %d, scale %d: %d frames from damage, %d whole; worst difference %d (%lld pixel-frames)\n",
            c.zoom ? 1 : 0, c.width, c.height, s.CanvasScale(), damagedFrames, wholeFrames, worst, differing);
        EXPECT_LE(worst, 1);
        EXPECT_GT(damagedFrames, 0);
        EXPECT_GT(screen.areaUpdates, damagedFrames / 2);
        EXPECT_GT(wholeFrames, 0);
        if (!c.zoom) {
            // Without the zoom only the glide of the displayed size at the start
            // moves the canvas's draw: nearly every frame comes from damage.
            EXPECT_GT(damagedFrames, 4 * wholeFrames);
        }
    }
}

Composition Frame(float viewX, double progress, double barOffset = 0.0)
{
    CompositionInput in;
    in.viewportWidth = 640;
    in.viewportHeight = 360;
    in.displayWidth = 300.0f;
    in.displayHeight = 200.0f;
    in.viewX = viewX;
    in.progress = progress;
    in.barOffset = barOffset;
    return Compose(in);
}

TEST(FrameDamageTest, DamageBetweenFrames)
{
    using Rects = std::vector<Rect>;
    const Composition shown = Frame(0.0f, 0.5);
    const CompositionKey key = KeyOf(shown);
    const Rect canvasOnScreen = SpriteDestination(shown.canvas.source, shown.canvas.transform);
    // The display rectangle: 540 x 360 at x 50; 2.11 pixels a texel.
    ASSERT_EQ(canvasOnScreen, (Rect{50, 0, 590, 360}));

    // Nothing changed: nothing to draw.
    EXPECT_EQ(DamageBetween(key, Frame(0.0f, 0.5), Rects{}, 640, 360), std::optional<Rects>(Rects{}));
    // The view moved: the whole frame.
    EXPECT_EQ(DamageBetween(key, Frame(3.0f, 0.5), Rects{{10, 10, 20, 20}}, 640, 360), std::nullopt);
    // One texel: its screen pixels and the filter's reach around them (texel 100
    // covers x 261..263).
    const std::optional<Rects> one = DamageBetween(key, Frame(0.0f, 0.5), Rects{{100, 50, 101, 51}}, 640, 360);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1u);
    const Rect texel = one->front();
    EXPECT_LE(texel.left, 50 + 100 * 540 / 256 - 2);
    EXPECT_GE(texel.right, 50 + 101 * 540 / 256 + 2);
    EXPECT_LE(texel.right - texel.left, 8);  // two texels' reach and a pixel of slack each side
    EXPECT_LE(texel.bottom - texel.top, 8);
    // A texel at the canvas's corner stays inside the picture's rectangle; two
    // rectangles of texels give two areas.
    const std::optional<Rects> two =
        DamageBetween(key, Frame(0.0f, 0.5), Rects{{0, 0, 1, 1}, {100, 50, 101, 51}}, 640, 360);
    ASSERT_TRUE(two.has_value());
    ASSERT_EQ(two->size(), 2u);
    EXPECT_EQ((*two)[0].left, 50);
    EXPECT_EQ((*two)[0].top, 0);
    EXPECT_EQ((*two)[1], texel);
    // A view whose source ends a texel past the canvas samples its last texel
    // there again: a change to it reaches the end of the draw.
    CompositionInput past;
    past.viewportWidth = 640;
    past.viewportHeight = 360;
    past.displayWidth = 300.0f;
    past.displayHeight = 200.0f;
    past.viewX = 128.6f;
    past.viewWidth = 128.0f;
    const Composition edge = Compose(past);
    ASSERT_EQ(edge.canvas.source.right, 257);
    EXPECT_EQ(ScreenAreaOfTexels(edge, Rect{255, 10, 256, 11}).right,
              SpriteDestination(edge.canvas.source, edge.canvas.transform).right);
    // The bar's knob moved: the bar's strip along the bottom joins the damage.
    const std::optional<Rects> bar = DamageBetween(key, Frame(0.0f, 0.6), Rects{{100, 50, 101, 51}}, 640, 360);
    EXPECT_EQ(bar, std::optional<Rects>(Rects{texel, {50, 340, 590, 360}}));
    // The bar sliding out below the screen: only what stays on screen.
    EXPECT_EQ(DamageBetween(KeyOf(Frame(0.0f, 1.0, 19.0)), Frame(0.0f, 1.0, 20.0), Rects{}, 640, 360),
              std::optional<Rects>(Rects{{50, 359, 590, 360}}));
    // Black before and after: nothing; a picture appearing: the whole frame.
    CompositionInput none;
    none.viewportWidth = 640;
    none.viewportHeight = 360;
    EXPECT_EQ(DamageBetween(KeyOf(Compose(none)), Compose(none), Rects{}, 640, 360), std::optional<Rects>(Rects{}));
    EXPECT_EQ(DamageBetween(KeyOf(Compose(none)), shown, Rects{}, 640, 360), std::nullopt);
}

TEST(FrameDamageTest, ResetAndUnshownFramesAreDrawnWhole)
{
    test::SceneRig rig;
    rig.AddPicture("a.png", 300, 200);
    MemoryPresenter screen(320, 180);
    CSaverScene& s = *rig.scene;
    s.SetWaitForPreparation(true);
    s.Zoom = false;
    ASSERT_EQ(s.CreateDeviceObjects(screen), kOk);
    EXPECT_EQ(s.FrameDamage(screen.Viewport()), std::nullopt);  // nothing shown yet
    for (int i = 0; i < 200; ++i) {
        s.OnFrameMove(screen, 0.0, 0.0f);
        s.Render(screen, 0.0, 0.0f);
    }
    s.OnFrameMove(screen, 0.0, 0.0f);
    EXPECT_NE(s.FrameDamage(screen.Viewport()), std::nullopt);
    // Another viewport than the frame shown was composed on.
    EXPECT_EQ(s.FrameDamage(ViewportSize{321, 180}), std::nullopt);
    // A frame that was not shown, and a device reset, leave nothing to build on.
    s.FrameNotShown();
    EXPECT_EQ(s.FrameDamage(screen.Viewport()), std::nullopt);
    s.Render(screen, 0.0, 0.0f);
    s.ReleaseDeviceObjects();
    ASSERT_EQ(s.CreateDeviceObjects(screen), kOk);
    s.OnFrameMove(screen, 0.0, 0.0f);
    EXPECT_EQ(s.FrameDamage(screen.Viewport()), std::nullopt);
    s.Shutdown();
}

}  // namespace
}  // namespace kanvo
