// The run modes: CSaverShell owns the scene, registers the framework's callbacks,
// creates the window and the device through the mode's own operations, runs the
// main loop and turns each callback into calls on the scene.  CConfigShell shows
// the animation in a window (or full screen on a small display), CFullScreenShell
// runs full screen until a key or a click, CPreviewShell runs inside a window the
// host gives and ends when that window goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/result.h"
#include "present/framework.h"
#include "present/update_clock.h"
#include "scene/saver_scene_base.h"
#include "ui/config_dialog.h"
#include "ui/dialog_resource_manager.h"
#include "ui/input_event.h"

namespace kanvo {

using SceneFactory = std::function<std::unique_ptr<CSaverSceneBase>()>;

// A mouse message of the window as the dialogs take it (false for other messages).
bool ToInputEvent(const WindowMessage& message, InputEvent* event);

// What the configuration and full-screen modes share: the dialogs' resource
// manager, then the settings dialog, created with the shell and destroyed in the
// opposite order before the scene goes.  The manager gets the device
// notifications; the dialog is built in OnStart and drawn after the scene.
class DialogHost {
public:
    // `fonts`: how the dialog's font is found (empty: through fontconfig).
    DialogHost(Framework& framework, FontLocator fonts);
    ~DialogHost();
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    DialogResourceManager& Manager() noexcept { return *manager; }
    CConfigDialogBase& ConfigDialog() noexcept { return *dialog; }
    Dialog& GetDialog() noexcept { return dialog->GetDialog(); }
    const Dialog& GetDialog() const noexcept { return dialog->GetDialog(); }
    // Whether the dialog can show its text; without its font it is never shown
    // (the animation runs on without it).
    bool Usable() const noexcept { return usable; }

    // Builds the dialog from `settings` and routes its events to `callback`; a
    // missing font is written to standard error once and leaves the dialog unusable.
    void Build(CSettings& settings, GuiCallback callback, void* context);
    // Builds it again (after Reset), with the same callback.
    void Rebuild(CSettings& settings);
    // The resource manager's hook, then, when `toDialog`, the dialog's.
    void Message(const WindowMessage& message, bool toDialog);
    // Where the dialog is not usable: one line across the middle of the frame
    // saying why (DialogUnusableText), in any face the system has. Nothing where
    // no face at all can be found.
    void DrawUnusableNotice(Presenter& device);

private:
    std::unique_ptr<DialogResourceManager> manager;
    std::unique_ptr<CConfigDialogBase> dialog;
    bool usable = false;
    bool reported = false;
    int noticeFont = -1;
    int noticeHeight = 0;
};

// The line a configuration run shows in place of the dialog it cannot show, for
// the first font failure's code.
std::string DialogUnusableText(HRESULT fontResult);

// The back buffer of the configuration mode.
inline constexpr int kConfigWidth = 800;
inline constexpr int kConfigHeight = 600;

// The size of the display mode in `modes` closest to `wanted` (the least sum of
// the width's and the height's differences; of two as close, the larger); the
// desktop's size when the list is empty, `wanted` when that is unknown too.
DisplaySize ClosestModeSize(const std::vector<DisplayMode>& modes, DisplaySize desktop, DisplaySize wanted);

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
    // Waits for a message until the scene's next update is due, then runs the
    // updates that came due: 60 a second of the framework's clock, whatever the
    // display's refresh.
    virtual void OnFrameMove(Presenter& device, double time, float elapsed);
    // Composes the frame when the scene made a new one, the framework asks for a
    // redraw, or a visible dialog may look different; returns whether it did.
    virtual bool OnFrameRender(Presenter& device, double time, float elapsed);
    virtual std::intptr_t OnMessage(WindowHandle window, const WindowMessage& message, bool* stop);
    virtual void OnKeyboard(int key, bool keyDown, bool altDown);
    virtual void OnGUIEvent(int event, int controlId, void* control);
    virtual void OnDeviceLost();
    virtual void OnDeviceDestroyed();

    CSaverSceneBase& Scene() noexcept { return *scene; }
    // A message or key reached the shell since the last frame was drawn.
    void NoteInput() noexcept { inputSinceLastFrame = true; }

protected:
    // Whether a dialog is drawn over the animation (every frame is then composed).
    virtual bool IsDialogVisible() const { return false; }
    // Runs once after each of the scene's updates: the updates of other scenes
    // that keep the same pace (the other monitors').
    virtual void OnUpdateOthers(double /*time*/, float /*elapsed*/) {}
    // The scene's updates that ran in this frame.
    int UpdatesThisFrame() const noexcept { return updatesThisFrame; }

    Framework& framework;
    std::unique_ptr<CSaverSceneBase> scene;

private:
    void Report(HRESULT code, const std::string& what);

    UpdateClock updateClock;
    int updatesThisFrame = 0;
    bool inputSinceLastFrame = false;
    bool dialogInLastFrame = false;
};

// The part the two modes with the settings dialog share: the dialog host, the
// device notifications passed to its resource manager around the scene's own,
// and the dialog drawn over the frame while it is visible.
class DialogHostingShell : public CSaverShell {
public:
    HRESULT OnDeviceCreated(Presenter& device, const BackBufferDesc& desc) override;
    HRESULT OnDeviceReset(Presenter& device, const BackBufferDesc& desc) override;
    void OnDeviceLost() override;
    void OnDeviceDestroyed() override;
    HRESULT OnPostRender(Presenter& device, double time, float elapsed) override;

    CConfigDialogBase& ConfigDialog() noexcept { return host.ConfigDialog(); }

protected:
    DialogHostingShell(Framework& framework, const SceneFactory& createScene, FontLocator fonts);

    DialogHost host;
};

class CConfigShell : public DialogHostingShell {
public:
    // `parent`: the window the configuration was started from (0: none).
    // `fonts`: how the dialog's font is found (empty: through fontconfig).
    CConfigShell(Framework& framework, const SceneFactory& createScene, WindowHandle parent, FontLocator fonts = {});
    // Deletes the dialog, then its resource manager; gives the parent back if a
    // failure kept OnStop from doing it.
    ~CConfigShell() override;

    HRESULT CreateMainWindow() override;
    // 800 x 600, in a window when the primary display is larger both ways, else
    // full screen with the cursor shown.
    HRESULT CreateDevice() override;
    // The scene's start; then the parent is made unusable and the window kept
    // above it, and the dialog is built, visible, over the animation.
    HRESULT OnStart() override;
    // The scene's stop, then the parent window is usable again.
    void OnStop() override;
    std::intptr_t OnMessage(WindowHandle window, const WindowMessage& message, bool* stop) override;
    // OK saves the settings and ends the run, Cancel ends it writing nothing,
    // Reset puts the defaults into the settings and the controls.
    void OnGUIEvent(int event, int controlId, void* control) override;

    WindowHandle Parent() const noexcept { return parent; }

    // The dialog over the animation, or the line saying why it cannot be shown.
    HRESULT OnPostRender(Presenter& device, double time, float elapsed) override;

protected:
    bool IsDialogVisible() const override { return host.Usable(); }

private:
    void GiveParentBack();

    WindowHandle parent;
    bool parentDisabled = false;
};

class CFullScreenShell : public DialogHostingShell {
public:
    // The scene of a monitor beside the primary one, with the device it draws on
    // (null between a lost device and its reset).
    struct MonitorScene {
        std::unique_ptr<CSaverSceneBase> scene;
        Presenter* device = nullptr;
    };

    // `tickSource` gives the since-boot tick (the system's by default).
    CFullScreenShell(Framework& framework, const SceneFactory& createScene, std::uint32_t (*tickSource)() = nullptr,
                     FontLocator fonts = {});
    // Deletes the dialog, then its resource manager.
    ~CFullScreenShell() override;

    HRESULT CreateMainWindow() override;
    // Full screen at the settings' size; where that fails, at the desktop's.
    HRESULT CreateDevice() override;
    // The scene starts, and its first picture starts decoding, before the window
    // and the device are made: the decode overlaps them.
    HRESULT InitFramework() override;
    // The scene's start is checked (it started in InitFramework); the dialog is
    // built only once the first frame is on screen (or at an F1 before that), so
    // that its font and layout do not hold the first frame back.
    HRESULT OnStart() override;
    bool OnFrameRender(Presenter& device, double time, float elapsed) override;
    // Mouse input goes to the dialog while it is shown; a left-button release
    // with the dialog hidden ends the run (the tick rule permitting).
    std::intptr_t OnMessage(WindowHandle window, const WindowMessage& message, bool* stop) override;
    // F1 shows and hides the dialog; any other key with the dialog hidden ends
    // the run (the tick rule permitting).
    void OnKeyboard(int key, bool keyDown, bool altDown) override;
    // OK saves the settings and closes the dialog, Cancel reloads them from the
    // file and closes it, Reset puts the defaults into the settings and controls.
    void OnGUIEvent(int event, int controlId, void* control) override;

    // Whether a key or click would end the run now: always before the dialog was
    // first closed, else only more than a second after it was last closed, the
    // elapsed time taken modulo 2^32 so that a wrap of the counter changes nothing.
    bool ExitInputAccepted() const;

    // The other monitors' outputs: each gets a scene of its own from the scene
    // factory, updated at the primary's pace with the primary's settings.
    HRESULT OnOutputReset(OutputId output, Presenter& device);
    void OnOutputLost(OutputId output, bool removed);
    bool OnOutputRender(OutputId output, Presenter& device, bool redraw);
    const std::map<OutputId, MonitorScene>& Monitors() const noexcept { return monitors; }

protected:
    bool IsDialogVisible() const override;
    void OnUpdateOthers(double time, float elapsed) override;
    // Marks the dialog closed with OK or Cancel at this moment (the grace time
    // starts again).
    void MarkDialogClosed();

private:
    // Hides the dialog and the cursor and starts the grace time.
    void CloseDialog();

    // Builds the dialog, hidden, unless it was built already.
    void BuildDialog();

    HRESULT sceneStarted = kOk;
    bool frameComposed = false;
    bool dialogBuilt = false;
    std::uint32_t (*tickSource)();
    std::uint32_t referenceTick = 0;
    bool dialogClosedOnce = false;
    SceneFactory sceneFactory;
    std::map<OutputId, MonitorScene> monitors;
};

class CPreviewShell : public CSaverShell {
public:
    // `hosted`: started by an X11 screen-saver host, which starts one such run a
    // monitor at the same moment: the parent's id and the process id go into the
    // scene's seed.
    CPreviewShell(Framework& framework, const SceneFactory& createScene, WindowHandle parent, bool hosted = false);

    // A child of the parent window, filling it.
    HRESULT CreateMainWindow() override;
    // Windowed at the preview window's client size.
    HRESULT CreateDevice() override;
    // The scene's Initialize, whose result does not end the preview.
    HRESULT OnStart() override;

    WindowHandle Parent() const noexcept { return parent; }

private:
    WindowHandle parent;
    bool hosted;
};

}  // namespace kanvo
