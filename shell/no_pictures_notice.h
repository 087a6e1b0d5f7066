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
#include "shell/scene_overlay.h"
#include "ui/dialog_resource_manager.h"

namespace kanvo {

// The line's text for `folder`.
std::string NoPicturesText(const std::string& folder);

class NoPicturesNoticeScene : public SceneOverlay {
public:
    // `fonts` finds the dialog's face (the system's way unless a test gives one).
    explicit NoPicturesNoticeScene(std::unique_ptr<CSaverSceneBase> inner, FontLocator fonts = {});

    void ReleaseDeviceObjects() override;
    // The scene's update; notes when the line appears, changes or goes.
    void OnFrameMove(Presenter& device, double time, float elapsed) override;
    // The scene's frame, then the line over it.
    void Render(Presenter& device, double time, float elapsed) override;

    // The line shown now (empty: none).
    const std::string& Text() const noexcept { return text; }

protected:
    bool OverlayChanged() const override { return textChanged; }
    bool OverlayIsClear() const override { return text.empty(); }

private:
    std::unique_ptr<DialogResourceManager> fonts;
    int fontIndex = -1;
    int fontHeight = 0;
    bool fontReported = false;
    std::string text;
    bool textChanged = false;
};

}  // namespace kanvo
