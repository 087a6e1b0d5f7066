// The run modes: CSaverShell owns the scene, registers the framework's callbacks,
// creates the window and the device through the mode's own operations, runs the
// main loop and turns each callback into calls on the scene.  CConfigShell shows
// the animation in a window (or full screen on a small display), CFullScreenShell
// runs full screen until a key or a click, CPreviewShell runs inside a window the
// host gives and ends when that window goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/result.h"
#include "present/framework.h"
#include "scene/saver_scene_base.h"

namespace kanvo {

using SceneFactory = std::function<std::unique_ptr<CSaverSceneBase>()>;

// The back buffer of the configuration mode.
inline constexpr int kConfigWidth = 800;
inline constexpr int kConfigHeight = 600;

// Within this many milliseconds after the dialog was closed with OK or Cancel, the
// full-screen run ignores keys and clicks.
inline constexpr std::uint32_t kDialogGraceMilliseconds = 1000;

class CSaverShell {
public:
    // Creates the scene with `createScene`; `framework` must outlive the shell.
    CSaverShell(Framework& framework, const SceneFactory& createScene);
    // Unhooks the eight callbacks, then deletes the scene.
    virtual ~CSaverShell();
    CSaverShell(const CSaverShell&) = delete;
    CSaverShell& operator=(const CSaverShell&) = delete;

    // Runs the mode to its end and returns the process's exit code; a failure on
    // the way is reported once and ends the run.
    virtual int Run();
    virtual HRESULT CreateMainWindow() = 0;
    virtual HRESULT CreateDevice() = 0;
    virtual HRESULT OnPreRender(Presenter& device, double time, float elapsed);
    virtual HRESULT OnPostRender(Presenter& device, double time, float elapsed);
    virtual void InstallCallbacks();
    virtual HRESULT InitFramework();
    virtual HRESULT OnStart();
    virtual void OnStop();
    virtual bool IsDeviceAcceptable(const BackBufferDesc& desc);
    virtual bool ModifyDeviceSettings(DeviceSettings& settings);
    virtual HRESULT OnDeviceCreated(Presenter& device, const BackBufferDesc& desc);
    virtual HRESULT OnDeviceReset(Presenter& device, const BackBufferDesc& desc);
    virtual void OnFrameMove(Presenter& device, double time, float elapsed);
    // Composes the frame when the scene made a new one, the framework asks for a
    // redraw or a dialog is shown; returns whether it did.
    virtual bool OnFrameRender(Presenter& device, double time, float elapsed);
    virtual std::intptr_t OnMessage(WindowHandle window, const WindowMessage& message, bool* stop);
    virtual void OnKeyboard(int key, bool keyDown, bool altDown);
    virtual void OnGUIEvent(int event, int controlId, void* control);
    virtual void OnDeviceLost();
    virtual void OnDeviceDestroyed();

    CSaverSceneBase& Scene() noexcept { return *scene; }

protected:
    // Whether a dialog is drawn over the animation (every frame is then composed).
    virtual bool IsDialogVisible() const { return false; }

    Framework& framework;
    std::unique_ptr<CSaverSceneBase> scene;

private:
    void Report(HRESULT code, const std::string& what);
};

class CConfigShell : public CSaverShell {
public:
    // `parent`: the window the configuration was started from (0: none).
    CConfigShell(Framework& framework, const SceneFactory& createScene, WindowHandle parent);
    // Gives the parent back when a failure skipped OnStop.
    ~CConfigShell() override;

    HRESULT CreateMainWindow() override;
    // 800 x 600, in a window when the primary display is larger both ways, else
    // full screen with the cursor shown.
    HRESULT CreateDevice() override;

    WindowHandle Parent() const noexcept { return parent; }

    // With a parent: the parent made unusable and this window kept above all
    // others for the run.
    HRESULT OnStart() override;
    // Gives the parent back.
    void OnStop() override;

    // The settings dialog is hosted here by a later step: it is built in OnStart,
    // drawn in OnPostRender, fed by OnMessage, and its OK, Cancel and Reset arrive
    // in OnGUIEvent.

private:
    void GiveParentBack();

    WindowHandle parent;
    bool parentDisabled = false;
};

class CFullScreenShell : public CSaverShell {
public:
    // `tickSource` gives the since-boot tick (the system's by default).
    CFullScreenShell(Framework& framework, const SceneFactory& createScene, std::uint32_t (*tickSource)() = nullptr);

    HRESULT CreateMainWindow() override;
    // Full screen at the settings' size; where that fails, at the desktop's.
    HRESULT CreateDevice() override;
    // A left-button release ends the run (the tick rule permitting).
    std::intptr_t OnMessage(WindowHandle window, const WindowMessage& message, bool* stop) override;
    // Any key but F1 ends the run (the tick rule permitting).  F1 is the dialog's.
    void OnKeyboard(int key, bool keyDown, bool altDown) override;

    // Whether a key or click would end the run now: always before the dialog was
    // first closed, else only more than a second after it was last closed, the
    // elapsed time taken modulo 2^32 so that a wrap of the counter changes nothing.
    bool ExitInputAccepted() const;

protected:
    // Marks the dialog closed with OK or Cancel at this moment (the grace time
    // starts again).
    void MarkDialogClosed();

private:
    std::uint32_t (*tickSource)();
    std::uint32_t referenceTick = 0;
    bool dialogClosedOnce = false;
};

class CPreviewShell : public CSaverShell {
public:
    CPreviewShell(Framework& framework, const SceneFactory& createScene, WindowHandle parent);

    // A child of the parent window, filling it.
    HRESULT CreateMainWindow() override;
    // Windowed at the preview window's client size.
    HRESULT CreateDevice() override;
    // The scene's Initialize, whose result does not end the preview.
    HRESULT OnStart() override;

    WindowHandle Parent() const noexcept { return parent; }

private:
    WindowHandle parent;
};

}  // namespace kanvo
