/*
 * Opens each requested font once, keeps the glyph atlas and copies it to a texture when it has
 * changed. Dialogs hold font indices, which stay valid because the font list only grows. Device
 * notifications drop the texture, and the next AtlasTexture call builds it again from the atlas
 * kept in memory.
 */
#include "ui/dialog_resource_manager.h"

#include <algorithm>
#include <climits>

#include "ui/dialog.h"

namespace kanvo {

DialogResourceManager::DialogResourceManager()
    : DialogResourceManager([](const std::string& family, FontFile* file, std::string* error) {
          return family == kAnyFontFamily ? MatchAnyFont(file, error) : MatchJapaneseFont(family, file, error);
      })
{
}

DialogResourceManager::DialogResourceManager(FontLocator locator) : locator(std::move(locator)) {}

DialogResourceManager::~DialogResourceManager()
{
    // Dialogs may outlive the manager; without this their destructors would call UnregisterDialog
    // on a dead object.
    for (Dialog* dialog : dialogs) dialog->ForgetManager();
}

HRESULT DialogResourceManager::OnCreateDevice(Presenter* presenter)
{
    device = presenter;
    return kOk;
}

HRESULT DialogResourceManager::OnResetDevice()
{
    texture.reset();
    textureOwner = nullptr;
    return kOk;
}

void DialogResourceManager::OnLostDevice()
{
    texture.reset();
    textureOwner = nullptr;
}

void DialogResourceManager::OnDestroyDevice()
{
    texture.reset();
    textureOwner = nullptr;
    device = nullptr;
}

bool DialogResourceManager::MsgProc(const InputEvent&) { return false; }

int DialogResourceManager::AddFont(const std::string& family, int height, int)
{
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        // Weight is not compared: the same family and height at 400 and 700 share one index.
        if (fonts[i].family == family && fonts[i].height == height) return static_cast<int>(i);
    }
    FontSlot slot{family, height, nullptr};
    FontFile file;
    std::string error;
    HRESULT hr = locator ? locator(family, &file, &error) : kFileNotFound;
    if (!locator) error = "no way to find the font \"" + family + "\" was given";
    if (Succeeded(hr)) hr = Font::Open(file, height, &atlas, &slot.font, &error);
    // Only the first failure is recorded; later ones leave the code and its text as they are.
    if (Failed(hr) && Succeeded(fontResult)) {
        fontResult = hr;
        fontError = error;
    }
    // A failed font is stored too, so asking for it again returns its index without another
    // search.
    fonts.push_back(std::move(slot));
    return static_cast<int>(fonts.size() - 1);
}

Font* DialogResourceManager::GetFont(int index) noexcept
{
    if (index < 0 || index >= static_cast<int>(fonts.size())) return nullptr;
    return fonts[static_cast<std::size_t>(index)].font.get();
}

ViewportSize DialogResourceManager::Viewport() const
{
    if (device != nullptr) return device->Viewport();
    // A quarter of INT_MAX, 536870911, leaves room for adding positions and sizes to it without
    // overflow.
    return {INT_MAX / 4, INT_MAX / 4};
}

const PresenterTexture* DialogResourceManager::AtlasTexture(Presenter& presenter)
{
    if (texture == nullptr || textureOwner != &presenter) {
        texture = presenter.CreateTexture(kAtlasSize, kAtlasSize, TextureUse::kStaticAlpha);
        textureOwner = &presenter;
        // A new texture has no glyphs yet, so the atlas is uploaded even when nothing was added to
        // it.
        atlas.dirty = true;
    }
    if (atlas.dirty) {
        presenter.UpdateTexture(*texture, atlas.Texels(), kAtlasSize);
        atlas.dirty = false;
    }
    return texture.get();
}

void DialogResourceManager::RegisterDialog(Dialog* dialog)
{
    // Listed once at most, however often it is registered.
    if (std::find(dialogs.begin(), dialogs.end(), dialog) == dialogs.end()) dialogs.push_back(dialog);
}

void DialogResourceManager::UnregisterDialog(Dialog* dialog) noexcept
{
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
}

}  // namespace kanvo
