// What a dialog asks the device to draw: the translucent background, one textured
// triangle list a frame, the atlas texture across device resets, and no
// allocation once the first frame is drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/temp_dir.h"
#include "tests/ui/ui_fixture.h"
#include "ui/config_dialog.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Every allocation of this test program is counted. Sanitizer builds keep their
// own operator new (which pairs its allocations across libraries); there the
// count stays 0 and the plain build is the one that checks it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace kanvo {
namespace {

struct BuiltDialog {
    BuiltDialog()
    {
        manager.OnCreateDevice(&presenter);
        settings.SetDefaults();
        EXPECT_EQ(config->Build(&settings, &manager), kOk) << manager.FontError();
    }
    Dialog& dialog() { return config->GetDialog(); }
    test::RecordingPresenter presenter;
    DialogResourceManager manager;
    CSettings settings{std::string()};
    std::unique_ptr<CConfigDialogBase> config =
        CreateConfigDialog({{640, 480, 60, 1}, {800, 600, 60, 1}, {1920, 1080, 60, 1}});
};

TEST(RenderTest, BackgroundIsTheFourCornerGradientUnderEverything)
{
    BuiltDialog b;
    ASSERT_EQ(b.dialog().Render(b.presenter), kOk);
    const auto& v = b.presenter.triangleVertices;
    ASSERT_GE(v.size(), 12u);
    ASSERT_EQ(v.size() % 3, 0u);
    // The first four triangles fan around the middle of 20..380 x 20..430.
    struct Corner {
        float x, y;
        std::uint32_t argb;
    };
    const Corner corners[] = {
        {20, 20, 0x00000000u}, {380, 20, 0x33FFFFFFu}, {20, 430, 0x33FFFFFFu}, {380, 430, 0x00000000u}};
    for (const Corner& c : corners) {
        int seen = 0;
        for (std::size_t i = 0; i < 12; ++i) {
            if (v[i].x == c.x && v[i].y == c.y) {
                EXPECT_EQ(v[i].argb, c.argb) << c.x << "," << c.y;
                ++seen;
            }
        }
        EXPECT_EQ(seen, 2) << c.x << "," << c.y;
    }
    for (std::size_t i = 2; i < 12; i += 3) {
        EXPECT_EQ(v[i].x, 200.0f);
        EXPECT_EQ(v[i].y, 225.0f);
        EXPECT_EQ(v[i].argb, 0x1A808080u);
    }
    // Everything lies in the dialog, the open list being closed.
    for (const PresenterVertex& p : v) {
        EXPECT_TRUE(p.x >= 20 && p.x <= 380 && p.y >= 20 && p.y <= 430) << p.x << "," << p.y;
        EXPECT_TRUE(p.u >= 0 && p.u <= 1 && p.v >= 0 && p.v <= 1);
    }
}

TEST(RenderTest, TheAtlasTextureIsMadeOnceAndRefilledOnlyForNewGlyphsOrAfterAReset)
{
    BuiltDialog b;
    b.dialog().Render(b.presenter);
    b.dialog().Render(b.presenter);
    EXPECT_EQ(b.presenter.createCalls, 1);
    EXPECT_EQ(b.presenter.updateCalls, 1);

    b.dialog().GetStatic(IDC_SPEED_VALUE)->SetText("10");  // glyphs it has
    b.dialog().Render(b.presenter);
    EXPECT_EQ(b.presenter.updateCalls, 1);
    b.dialog().GetStatic(IDC_SPEED_VALUE)->SetText("字");  // a new glyph
    b.dialog().Render(b.presenter);
    EXPECT_EQ(b.presenter.updateCalls, 2);

    b.manager.OnLostDevice();
    b.manager.OnResetDevice();
    b.dialog().Render(b.presenter);
    EXPECT_EQ(b.presenter.createCalls, 2);
    EXPECT_EQ(b.presenter.updateCalls, 3);

    // Another device: the atlas moves to it.
    test::RecordingPresenter other;
    b.manager.OnDestroyDevice();
    b.manager.OnCreateDevice(&other);
    b.dialog().Render(other);
    EXPECT_EQ(other.createCalls, 1);
    EXPECT_EQ(other.updateCalls, 1);
}

TEST(RenderTest, FramesAllocateNothingOnceTheFirstIsDrawn)
{
    BuiltDialog b;
    Dialog& dialog = b.dialog();
    for (bool listOpen : {false, true}) {
        if (listOpen) {
            test::Click(dialog, 150, 60);
            ASSERT_TRUE(dialog.GetComboBox(IDC_RESOLUTION)->IsOpen());
        }
        dialog.MsgProc(test::Move(150, 75));
        // Two frames, so that the recording presenter has room for two.
        b.presenter.ForgetDraws();
        dialog.Render(b.presenter);
        const std::size_t vertices = b.presenter.triangleVertices.size();
        dialog.Render(b.presenter);
        b.presenter.ForgetDraws();
        const long before = allocations.load();
        dialog.Render(b.presenter);
        dialog.MsgProc(test::Move(151, 76));
        dialog.Render(b.presenter);
        EXPECT_EQ(allocations.load() - before, 0) << (listOpen ? "list open" : "list closed");
        EXPECT_EQ(b.presenter.triangleVertices.size(), 2 * vertices);
    }
}

}  // namespace
}  // namespace kanvo
