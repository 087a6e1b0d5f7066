// The dialog drawn by SDL's software renderer into memory: the pixels show the
// faces, the text and the translucent background where the layout puts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "present/memory_presenter.h"
#include "ui/config_dialog.h"

namespace kanvo {
namespace {

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }
int Brightest(std::uint32_t pixel) { return std::max({Channel(pixel, 16), Channel(pixel, 8), Channel(pixel, 0)}); }

TEST(MemoryRenderTest, FacesTextAndBackgroundLandWhereTheLayoutSays)
{
    MemoryPresenter presenter(640, 480);
    DialogResourceManager manager;
    manager.OnCreateDevice(&presenter);
    CSettings settings{std::string()};
    settings.SetDefaults();
    auto config = CreateConfigDialog({{800, 600, 60, 1}});
    ASSERT_EQ(config->Build(&settings, &manager), kOk) << manager.FontError();
    presenter.Clear(0xFF000000u);
    ASSERT_EQ(config->GetDialog().Render(presenter), kOk);
    presenter.Present();
    const std::uint32_t* pixels = presenter.Pixels();
    const int pitch = presenter.PitchInTexels();
    const auto at = [&](int x, int y) {
        return pixels[y * pitch + x];
    };
    // Pixels bright enough to be text or a face, in an absolute rectangle.
    const auto brightIn = [&](const Rect& r) {
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) count += Brightest(at(x, y)) > 0xC0 ? 1 : 0;
        }
        return count;
    };

    EXPECT_EQ(at(600, 460) & 0xFFFFFF, 0u);           // outside the dialog
    EXPECT_LT(Brightest(at(21, 21)), 0x08);           // transparent corner
    EXPECT_NEAR(Brightest(at(378, 22)), 0x33, 0x0C);  // white at 20 % over black
    EXPECT_NEAR(Brightest(at(22, 428)), 0x33, 0x0C);
    EXPECT_GT(Channel(at(65, 345), 8), 0xC0);      // inside the OK button's face
    EXPECT_GT(brightIn({40, 50, 140, 70}), 40);    // "画面解像度"
    EXPECT_EQ(brightIn({40, 72, 140, 88}), 0);     // the gap below it
    EXPECT_GT(brightIn({290, 110, 330, 130}), 6);  // the speed's "10"
    EXPECT_GT(Channel(at(145, 55), 0), 0xE0);      // the combo box's white face
}

// White labels over the white canvas: every pixel of a label's glyphs (found by
// drawing over black) has a dark pixel beside it when drawn over white (the
// label's backing), so the text stands out all round, not only on the side of
// its shadow.
TEST(MemoryRenderTest, LabelsStandOutOverWhite)
{
    MemoryPresenter presenter(640, 480);
    DialogResourceManager manager;
    manager.OnCreateDevice(&presenter);
    CSettings settings{std::string()};
    settings.SetDefaults();
    auto config = CreateConfigDialog({{800, 600, 60, 1}});
    ASSERT_EQ(config->Build(&settings, &manager), kOk) << manager.FontError();
    const auto drawOver = [&](std::uint32_t background) {
        presenter.Clear(background);
        EXPECT_EQ(config->GetDialog().Render(presenter), kOk);
        presenter.Present();
        const std::uint32_t* pixels = presenter.Pixels();
        return std::vector<std::uint32_t>(pixels, pixels + presenter.PitchInTexels() * 480);
    };
    const std::vector<std::uint32_t> overBlack = drawOver(0xFF000000u);
    const std::vector<std::uint32_t> overWhite = drawOver(0xFFFFFFFFu);
    const int pitch = presenter.PitchInTexels();
    // The captions' column: "画面解像度" down to "読み込み".
    int ink = 0;
    int outlined = 0;
    for (int y = 45; y < 300; ++y) {
        for (int x = 38; x < 130; ++x) {
            if (Brightest(overBlack[y * pitch + x]) <= 0xC0) continue;
            ++ink;
            bool dark = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    dark = dark || Brightest(overWhite[(y + dy) * pitch + x + dx]) < 0x90;
                }
            }
            outlined += dark ? 1 : 0;
        }
    }
    ASSERT_GT(ink, 200);
    EXPECT_GE(outlined * 100, ink * 99) << outlined << " of " << ink;
}

}  // namespace
}  // namespace kanvo
