// The line at the bottom of the screen while the saver paints its own sample
// pictures because the pictures folder holds none that loads: it names the folder
// to fill ("写真がありません: /home/user/Pictures").  It wraps the scene like the
// frame-rate readout, so every run mode shows it and a dialog is drawn above it.
// The text is drawn with the dialog's Japanese face; where that face is missing
// the line is left out (standard error names the folder either way).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "present/presenter.h"
#include "scene/saver_scene_base.h"
#include "ui/dialog_resource_manager.h"

namespace kanvo {

// The line's text for `folder`.
std::string NoPicturesText(const std::string& folder);

class NoPicturesNoticeScene : public CSaverSceneBase {
public:
    // `fonts` finds the dialog's face (the system's way unless a test gives one).
    explicit NoPicturesNoticeScene(std::unique_ptr<CSaverSceneBase> inner, FontLocator fonts = {});

    void SetRunMode(int mode) override { inner->SetRunMode(mode); }
    HRESULT Initialize() override { return inner->Initialize(); }
    void Shutdown() override { inner->Shutdown(); }
    HRESULT CreateDeviceObjects(Presenter& device) override { return inner->CreateDeviceObjects(device); }
    void ReleaseDeviceObjects() override;
    std::uint32_t GetClearFlags() override { return inner->GetClearFlags(); }
    std::uint32_t GetClearColor() override { return inner->GetClearColor(); }
    // The scene's update; notes when the line appears, changes or goes.
    void OnFrameMove(Presenter& device, double time, float elapsed) override;
    // The scene's frame, then the line over it.
    void Render(Presenter& device, double time, float elapsed) override;
    CSettings& GetSettings() override { return inner->GetSettings(); }
    const char* GetAppName() override { return inner->GetAppName(); }
    bool HasNewFrame() const override { return inner->HasNewFrame() || textChanged; }
    void FrameNotShown() override { inner->FrameNotShown(); }
    void MixIntoSeed(std::uint64_t value) override { inner->MixIntoSeed(value); }
    std::string MissingPicturesFolder() const override { return inner->MissingPicturesFolder(); }
    // The scene's own damage while no line is shown or about to go; a frame with
    // the line is drawn whole.
    std::optional<std::vector<Rect>> FrameDamage(ViewportSize viewport) const override
    {
        if (!text.empty() || textChanged) return std::nullopt;
        return inner->FrameDamage(viewport);
    }

    // The line shown now (empty: none).
    const std::string& Text() const noexcept { return text; }

private:
    std::unique_ptr<CSaverSceneBase> inner;
    std::unique_ptr<DialogResourceManager> fonts;
    int fontIndex = -1;
    int fontHeight = 0;
    bool fontReported = false;
    std::string text;
    bool textChanged = false;
};

}  // namespace kanvo
