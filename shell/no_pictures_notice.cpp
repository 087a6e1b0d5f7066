/*
 * Lays one line of text over the bottom of the wrapped scene's frame for as long as that scene
 * names a folder lacking pictures. OnFrameMove asks the scene at each update and replaces the text
 * when the answer changes; Render draws it with the font, draw list and glyph atlas of one
 * resource manager. The font is chosen at the first Render that has text, and if it cannot be had
 * the line is left out.
 */
#include "shell/no_pictures_notice.h"

#include <algorithm>
#include <cstdio>

#include "core/printable_text.h"
#include "os/diagnostics.h"
#include "ui/config_dialog.h"

namespace kanvo {

namespace {

constexpr std::uint32_t kTextColor = 0xFFFFFFFFu;
constexpr std::uint32_t kBackingColor = 0xA0000000u;
constexpr int kBarRoom = 24;

}  // namespace

std::string NoPicturesText(const std::string& folder) { return "写真がありません: " + folder; }

NoPicturesNoticeScene::NoPicturesNoticeScene(std::unique_ptr<CSaverSceneBase> inner, FontLocator locator)
    : SceneOverlay(std::move(inner)), fonts(locator ? std::make_unique<DialogResourceManager>(std::move(locator))
                                                    : std::make_unique<DialogResourceManager>())
{
}

// fontIndex and fontHeight are kept, so the next Render asks for the same font again instead of
// adding another.
void NoPicturesNoticeScene::ReleaseDeviceObjects()
{
    fonts->OnLostDevice();
    inner->ReleaseDeviceObjects();
}

void NoPicturesNoticeScene::OnFrameMove(Presenter& device, double time, float elapsed)
{
    inner->OnFrameMove(device, time, elapsed);
    const std::string folder = inner->MissingPicturesFolder();
    std::string next = folder.empty() ? std::string() : NoPicturesText(folder);
    if (next == text) {
        return;
    }
    // Reported only when the line appears: a change from one folder to another is silent, but a
    // line that went and came back is reported again.
    if (!next.empty() && text.empty()) {
        WriteDiagnosticF("kanvo: no picture in '%s' can be loaded; painting the sample pictures until there is\n",
                         PrintableText(folder).c_str());
    }
    text = std::move(next);
    textChanged = true;
}

void NoPicturesNoticeScene::Render(Presenter& device, double time, float elapsed)
{
    inner->Render(device, time, elapsed);
    textChanged = false;
    if (text.empty()) {
        return;
    }
    // One size for the life of the run, from the first frame's height: legible in
    // a small preview, modest on a large screen.
    const ViewportSize view = device.Viewport();
    if (fontIndex < 0) {
        // A height of 240 gives 6, raised to 10; 1080 gives 27; 2160 gives 54, lowered to 28.
        fontHeight = std::clamp(view.height / 40, 10, 28);
        fontIndex = fonts->AddFont(kConfigDialogFont, fontHeight, kConfigDialogFontWeight);
    }
    Font* font = fonts->GetFont(fontIndex);
    if (font == nullptr) {
        // Render comes here at every frame while the font is missing, so the flag keeps the
        // message to one.
        if (!fontReported) {
            fontReported = true;
            WriteDiagnosticF("kanvo: the line about the empty pictures folder is not shown: %s\n",
                             PrintableText(fonts->FontError()).c_str());
        }
        return;
    }
    const TextRun run = font->Layout(PrintableText(text));
    const int padding = std::max(2, fontHeight / 4);
    // A line that is too wide gets the view's width less the padding, which puts left at the
    // padding: the start stays readable and the end is cut.
    const int width = std::min(run.width, view.width - 2 * padding);
    const int left = std::max(padding, (view.width - width) / 2);
    // Above the progress bar (20 pixels along the bottom edge while it shows).
    const int top = view.height - kBarRoom - font->LineHeight();
    DrawList& list = fonts->Vertices();
    GlyphAtlas& atlas = fonts->Atlas();
    const PresenterTexture* texture = fonts->AtlasTexture(device);  // after the layout: its glyphs are in
    if (texture == nullptr) {
        return;
    }
    // Filled areas take the atlas's white spot as their texture position, so the box and the text
    // can share one texture and one draw call.
    list.Reset(atlas.WhiteU(), atlas.WhiteV());
    list.FillRect(
        Rect{left - padding, top - padding / 2, left + width + padding, top + font->LineHeight() + padding / 2},
        kBackingColor);
    list.Text(run, left, top, kTextColor);
    // A folder name wider than the screen is cut at the screen's edges.
    const Rect clip{0, 0, view.width, view.height};
    device.SetClip(&clip);
    device.DrawTriangles(list.Vertices().data(), static_cast<int>(list.Vertices().size()), texture);
    device.SetClip(nullptr);
}

}  // namespace kanvo
