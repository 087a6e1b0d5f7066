// A scene drawn over another one: every operation goes to the inner scene unless
// the overlay has something of its own to do (the frame-rate readout, the line
// about an empty pictures folder).  An overlay changes the frame where it draws,
// so a frame whose overlay changed is drawn whole; otherwise the inner scene's
// damage stands.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/saver_scene_base.h"

namespace kanvo {

class SceneOverlay : public CSaverSceneBase {
public:
    explicit SceneOverlay(std::unique_ptr<CSaverSceneBase> inner) : inner(std::move(inner)) {}

    void SetRunMode(int mode) override { inner->SetRunMode(mode); }
    HRESULT Initialize() override { return inner->Initialize(); }
    void Shutdown() override { inner->Shutdown(); }
    HRESULT CreateDeviceObjects(Presenter& device) override { return inner->CreateDeviceObjects(device); }
    void ReleaseDeviceObjects() override { inner->ReleaseDeviceObjects(); }
    std::uint32_t GetClearFlags() override { return inner->GetClearFlags(); }
    std::uint32_t GetClearColor() override { return inner->GetClearColor(); }
    void OnFrameMove(Presenter& device, double time, float elapsed) override
    {
        inner->OnFrameMove(device, time, elapsed);
    }
    void Render(Presenter& device, double time, float elapsed) override { inner->Render(device, time, elapsed); }
    CSettings& GetSettings() override { return inner->GetSettings(); }
    const char* GetAppName() override { return inner->GetAppName(); }
    bool HasNewFrame() const override { return inner->HasNewFrame() || OverlayChanged(); }
    void FrameNotShown() override { inner->FrameNotShown(); }
    std::optional<std::vector<Rect>> FrameDamage(ViewportSize viewport) const override
    {
        if (OverlayChanged() || !OverlayIsClear()) return std::nullopt;
        return inner->FrameDamage(viewport);
    }
    void MixIntoSeed(std::uint64_t value) override { inner->MixIntoSeed(value); }
    void StartLoading() override { inner->StartLoading(); }
    std::string MissingPicturesFolder() const override { return inner->MissingPicturesFolder(); }

protected:
    // Whether what the overlay draws changed since it was last drawn.
    virtual bool OverlayChanged() const = 0;
    // Whether the overlay draws nothing now (the inner scene's damage then stands).
    virtual bool OverlayIsClear() const = 0;

    std::unique_ptr<CSaverSceneBase> inner;
};

}  // namespace kanvo
