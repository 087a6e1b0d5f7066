// The frame-rate readout of "--fps": the frames drawn a second and the process's
// processor load, in a small dark box at the top right corner, drawn over the
// scene's frame.  It wraps the scene, so every run mode shows it the same way
// and a dialog is still drawn above it.  The text is drawn with a built-in
// 3 x 5 pixel font (digits and the few letters it needs), so it needs no font
// file and shows in the preview and hosted modes too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "present/presenter.h"
#include "scene/saver_scene_base.h"
#include "shell/scene_overlay.h"

namespace kanvo {

// The readout's text: frames a second with one decimal, then the processor time
// used in that span as a share of one core ("59.9 FPS  12% CPU"; more than
// 100 % when several threads work).  `milliseconds` 0 gives an empty text.
std::string FrameRateText(int frames, std::uint32_t milliseconds, double cpuSeconds);

// The triangles of `text` in the built-in font with its top left at (x, y),
// each font pixel `scale` screen pixels square; characters it lacks are blank.
// Appends to `vertices`; returns the text's width in screen pixels.
int AppendPixelText(const std::string& text, int x, int y, int scale, std::uint32_t argb,
                    std::vector<PresenterVertex>* vertices);

class FrameRateScene : public SceneOverlay {
public:
    using TickSource = std::function<std::uint32_t()>;
    using CpuSource = std::function<double()>;

    // `ticks` (milliseconds) and `cpuSeconds` default to the system's.
    explicit FrameRateScene(std::unique_ptr<CSaverSceneBase> inner, TickSource ticks = {}, CpuSource cpuSeconds = {});

    HRESULT Initialize() override;
    // The scene's update; once a second the readout's figures are taken anew.
    void OnFrameMove(Presenter& device, double time, float elapsed) override;
    // The scene's frame, then the readout over it.
    void Render(Presenter& device, double time, float elapsed) override;

    const std::string& Text() const noexcept { return text; }

protected:
    // The readout's text changed since it was last drawn; it is always shown.
    bool OverlayChanged() const override { return textChanged; }
    bool OverlayIsClear() const override { return false; }

private:
    TickSource ticks;
    CpuSource cpuSeconds;
    std::uint32_t spanStart = 0;
    double cpuAtSpanStart = 0.0;
    int framesInSpan = 0;
    std::string text;
    bool textChanged = false;
    std::vector<PresenterVertex> vertices;
};

}  // namespace kanvo
