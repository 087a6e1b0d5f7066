// What the dialogs of one window share: the fonts and their glyph atlas, the
// atlas's texture on the device, and the vertex buffer of a frame. The window
// layer passes it the device notifications and every input event first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "present/presenter.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"
#include "ui/text.h"

namespace kanvo {

class Dialog;

class DialogResourceManager {
public:
    // Finds fonts through the system's font list (MatchJapaneseFont, and
    // MatchAnyFont for kAnyFontFamily).
    DialogResourceManager();
    explicit DialogResourceManager(FontLocator locator);
    ~DialogResourceManager();
    DialogResourceManager(const DialogResourceManager&) = delete;
    DialogResourceManager& operator=(const DialogResourceManager&) = delete;

    // The device the dialogs draw on from now on. Always kOk.
    HRESULT OnCreateDevice(Presenter* presenter);
    // After a reset the atlas texture is made again on the next frame. Always kOk.
    HRESULT OnResetDevice();
    void OnLostDevice();
    void OnDestroyDevice();
    // The hook for every input event before the dialogs see it. The shared
    // resources take none: always false.
    bool MsgProc(const InputEvent& event);

    // The index of the font of `family` at `height` pixels, opened on its first
    // request; the same request gives the same index. `weight` is taken as given
    // (faces are drawn at their own weight). A font that cannot be found or opened
    // keeps its index with no face: see FontResult and FontError.
    int AddFont(const std::string& family, int height, int weight);
    // The face of a font index, or null when it failed or the index is unknown.
    Font* GetFont(int index) noexcept;
    // kOk, or the code of the first font that failed; FontError says why.
    HRESULT FontResult() const noexcept { return fontResult; }
    const std::string& FontError() const noexcept { return fontError; }

    // The device given by OnCreateDevice, or null.
    Presenter* Device() const noexcept { return device; }
    // The drawing area of the device; a very large one while there is none.
    ViewportSize Viewport() const;

    GlyphAtlas& Atlas() noexcept { return atlas; }
    DrawList& Vertices() noexcept { return drawList; }
    // The atlas as a texture of `presenter`, made on first use (and after a reset
    // or a change of device) and refilled when glyphs were added.
    const PresenterTexture* AtlasTexture(Presenter& presenter);

    void RegisterDialog(Dialog* dialog);
    void UnregisterDialog(Dialog* dialog) noexcept;

private:
    struct FontSlot {
        std::string family;
        int height = 0;
        std::unique_ptr<Font> font;
    };

    FontLocator locator;
    std::vector<FontSlot> fonts;
    HRESULT fontResult = kOk;
    std::string fontError;
    GlyphAtlas atlas;
    DrawList drawList;
    Presenter* device = nullptr;
    std::unique_ptr<PresenterTexture> texture;
    const Presenter* textureOwner = nullptr;
    std::vector<Dialog*> dialogs;
};

}  // namespace kanvo
