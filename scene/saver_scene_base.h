// The scene as the run modes drive it: frame after frame, the update and the
// composition, the device objects across resets, the settings record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/result.h"
#include "present/presenter.h"

namespace kanvo {

// The run mode a scene is told of (it changes nothing in the scene itself).
inline constexpr int kRunModeFullScreen = 0;
inline constexpr int kRunModePreview = 1;
inline constexpr int kRunModeConfiguration = 2;

// Clear flags of the back buffer: the target (1) and the depth buffer (2).
inline constexpr std::uint32_t kClearTarget = 1;
inline constexpr std::uint32_t kClearZBuffer = 2;

class CSaverSceneBase {
public:
    virtual ~CSaverSceneBase() = default;
    virtual void SetRunMode(int mode) = 0;
    virtual HRESULT Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual HRESULT CreateDeviceObjects(Presenter& device) = 0;
    virtual void ReleaseDeviceObjects() = 0;
    virtual std::uint32_t GetClearFlags() { return kClearTarget | kClearZBuffer; }
    virtual std::uint32_t GetClearColor() { return 0xFF000000u; }
    // The update of one frame; a failure raises ResultError (or ArrayError).
    virtual void OnFrameMove(Presenter& device, double time, float elapsed) = 0;
    virtual void Render(Presenter& device, double time, float elapsed) = 0;
    virtual CSettings& GetSettings() = 0;
    virtual const char* GetAppName() = 0;

    // Whether the last update changed what Render would show.  The run modes skip
    // composing and presenting a frame when it did not, unless something else
    // (an expose, a resize, a device reset, a visible dialog) asks for one.
    virtual bool HasNewFrame() const { return true; }
    // The frame Render drew was not shown (a later step of the frame failed): the
    // next frame must be composed again.
    virtual void FrameNotShown() {}
    // The screen area (pixels, a list of rectangles) that the next Render changes
    // on `viewport` when it changes only that part of the frame last shown, so that
    // a target keeping its pixels may redraw and present just that area; an empty
    // list when nothing visible changes; nullopt when the frame must be drawn whole.
    virtual std::optional<std::vector<Rect>> FrameDamage(ViewportSize viewport) const
    {
        (void)viewport;
        return std::nullopt;
    }
    // A value mixed into the seed that Initialize takes from the clock, so that
    // runs started at the same moment (one a monitor, by an X11 screen-saver host)
    // do not paint the same pictures in lockstep.  Called before Initialize.
    virtual void MixIntoSeed(std::uint64_t value) { (void)value; }
    // Starts decoding the first picture now, after Initialize and before the
    // device exists, so that the decode overlaps the making of the window; the
    // first update then takes it over as if it had started it.
    virtual void StartLoading() {}
    // While the scene paints its own sample pictures because the pictures folder
    // holds none that loads: that folder (for the line that asks to fill it);
    // otherwise empty.
    virtual std::string MissingPicturesFolder() const { return std::string(); }
};

// Where a scene finds its settings file and its pictures.
struct SceneSetup {
    // The INI file the settings record reads and writes; empty: the settings start
    // as the defaults and are never read from or written to a file.
    std::string iniPath;
    // The folder the pictures come from.
    std::string picturesFolder;
    // With no loadable picture in the folder, paint the built-in sample pictures
    // (and take the folder's pictures at the next picture change once there are
    // some) instead of ending the run with the failure.
    bool samplesWhenNoPicture = false;
    // Read the folder as a library: with its subfolders, on a thread of its own
    // (the user's pictures folder); otherwise the folder alone.
    bool picturesLibrary = false;
};

// The saver's scene (defined with the scene controller).
std::unique_ptr<CSaverSceneBase> CreateSaverScene(const SceneSetup& setup);

}  // namespace kanvo
