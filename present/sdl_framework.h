// The framework on SDL2: one window (the main window, or a child of a foreign X11
// window made through Xlib), the device as an SdlPresenter on an accelerated
// renderer with presentation synchronised to the refresh, or on the software
// renderer where no accelerated one exists, SDL's events as window messages, and
// the main loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "present/framework.h"
#include "present/gl_probe.h"
#include "present/monitor_list.h"
#include "present/x11_host.h"
#include "present/x11_owner.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace kanvo {

class SdlPresenter;

class SdlFramework : public Framework {
public:
    // Installs the primary display's size query, which starts SDL's video
    // subsystem on first use.
    SdlFramework();
    ~SdlFramework() override;
    SdlFramework(const SdlFramework&) = delete;
    SdlFramework& operator=(const SdlFramework&) = delete;

    void SetCallbackDeviceCreated(DeviceCreatedCallback callback, void* context) override;
    void SetCallbackDeviceReset(DeviceResetCallback callback, void* context) override;
    void SetCallbackDeviceLost(DeviceLostCallback callback, void* context) override;
    void SetCallbackDeviceDestroyed(DeviceDestroyedCallback callback, void* context) override;
    void SetCallbackFrameMove(FrameMoveCallback callback, void* context) override;
    void SetCallbackFrameRender(FrameRenderCallback callback, void* context) override;
    void SetCallbackKeyboard(KeyboardCallback callback, void* context) override;
    void SetCallbackMsgProc(MessageCallback callback, void* context) override;

    HRESULT Init(bool handleDefaultHotkeys, bool showMsgBoxOnError) override;
    void SetCursorSettings(bool showCursorWhenFullScreen, bool clipCursorWhenFullScreen) override;
    HRESULT CreateMainWindow(const std::string& title) override;
    HRESULT CreatePreviewWindow(WindowHandle parent) override;
    HRESULT CreateDevice(const DeviceSettings& settings, DeviceAcceptableCallback acceptable,
                         ModifyDeviceSettingsCallback modify, void* context) override;
    HRESULT MainLoop() override;
    void PostQuit(int exitCode) override;
    void WaitForMessage(int milliseconds) override;
    void Shutdown(int exitCode) override;
    int GetExitCode() const override { return exitCode; }
    void DisplayErrorMessage(HRESULT code, const std::string& detail) override;
    std::string LastProblem() const override { return problem; }
    double Now() const override { return Seconds(Clock::now()); }

    WindowHandle GetWindow() const override;
    Presenter* GetDevice() override;
    DisplaySize GetDesktopSize() override;
    std::vector<DisplayMode> GetDisplayModes() override;
    WindowHandle GetForegroundWindow() override;
    // On X11: an input-only window over `window` swallows its pointer and key
    // events while it is disabled (see x11_owner.h for what X11 allows).
    void EnableWindow(WindowHandle window, bool enable) override;
    // The transient-for hint towards `owner` and the "above" state, when `owner`
    // is the window EnableWindow holds.
    void KeepWindowOnTop(WindowHandle owner) override;
    void SetWindowMinimumSize(int width, int height) override;
    bool RedrawRequested() const override { return redrawRequested; }

    // Per frame of the main loop: the main thread's busy time in milliseconds (the
    // update, the drawing and the presentation, without the message waits), and
    // whether the frame was presented.  For benchmarks: nothing is recorded until
    // RecordFrames asks for it, since a saver runs for hours at up to hundreds of
    // frames a second; then the first `limit` frames are kept.
    struct FrameRecord {
        float busyMilliseconds;
        float moveMilliseconds;     // the update, without its wait
        float renderMilliseconds;   // the drawing, without its wait
        float presentMilliseconds;  // the presentation
        bool presented;
        bool whole;  // presented whole, not only the area that changed
    };
    void RecordFrames(std::size_t limit) { frameRecordLimit = limit; }
    const std::vector<FrameRecord>& FrameRecords() const noexcept { return frameRecords; }
    // The renderer the device runs on (empty before the device exists).
    const std::string& RendererName() const noexcept { return backBuffer.rendererName; }
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    void SetOutputCallbacks(const OutputCallbacks& callbacks) override { outputCallbacks = callbacks; }
    HRESULT CoverOtherMonitors() override;
    // The outputs beside the primary window (for tests and benchmarks).
    int OutputCount() const noexcept { return static_cast<int>(outputs.size()); }

private:
    using Clock = std::chrono::steady_clock;

    // A monitor beside the primary one: a full-screen window with its device.
    struct Output {
        OutputId id = 0;
        MonitorRect monitor;  // the rectangle it covers
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        std::unique_ptr<SdlPresenter> presenter;
        BackBufferDesc desc;
        bool redraw = true;
    };
    // sdl_outputs.cpp: one output a monitor but the primary, made, followed
    // through display changes, drawn and presented after the primary frame.
    HRESULT SyncOutputs();
    HRESULT MakeOutput(const MonitorRect& monitor, int number);
    std::vector<MonitorRect> Monitors() const;
    static void Cover(SDL_Window* window, const MonitorRect& monitor);
    void DestroyOutput(Output& output, bool removed);
    void ReleaseOutputs();
    void HideOutputs();
    void RenderOutputs();
    Output* OutputOfWindow(std::uint32_t windowId);
    // A monitor came, went or changed: the primary window and the outputs follow.
    void FollowDisplayChanges();

    void HandleEvent(const SDL_Event& event);
    void SendMessage(const WindowMessage& message, bool* stop);
    void ResetDevice();
    void ReleaseDevice();
    void ApplyCursor();
    // A mouse position of the window in back-buffer pixels.
    void ToBackBuffer(int* x, int* y) const;
    void LeaveFullScreen();
    // Lets the held window go and takes back the "above" state (before a box).
    void GiveOwnerBack();
    double Seconds(Clock::time_point at) const;
    HRESULT Fail(HRESULT code, const std::string& what);

    DeviceCreatedCallback deviceCreated = nullptr;
    void* deviceCreatedContext = nullptr;
    DeviceResetCallback deviceReset = nullptr;
    void* deviceResetContext = nullptr;
    DeviceLostCallback deviceLost = nullptr;
    void* deviceLostContext = nullptr;
    DeviceDestroyedCallback deviceDestroyed = nullptr;
    void* deviceDestroyedContext = nullptr;
    FrameMoveCallback frameMove = nullptr;
    void* frameMoveContext = nullptr;
    FrameRenderCallback frameRender = nullptr;
    void* frameRenderContext = nullptr;
    KeyboardCallback keyboard = nullptr;
    void* keyboardContext = nullptr;
    MessageCallback messageProc = nullptr;
    void* messageContext = nullptr;

    bool initialised = false;
    bool hotkeys = true;
    bool messageBoxes = true;
    bool showCursorFullScreen = false;
    bool clipCursorFullScreen = true;

    SDL_Window* window = nullptr;
    bool hosted = false;  // the window lives inside a foreign parent
    X11Host host;
    X11Owner owner;  // the disabled window of another program, if any
    GlProbe glProbe;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlPresenter> presenter;
    BackBufferDesc backBuffer;
    bool fullScreen = false;
    bool vsync = false;
    bool minimised = false;

    bool quitPosted = false;
    int quitCode = 0;
    int exitCode = 0;
    bool redrawRequested = true;
    std::string problem;
    bool inFrameMove = false;
    bool presentedLastFrame = false;

    // Frame timing: the wait after a frame's update never reaches past the moment
    // the next presentation must start, so that a synchronised presentation does
    // not miss the refresh because of it.
    Clock::time_point start;
    Clock::time_point lastFrame;
    Clock::time_point lastPresent;
    double refreshSeconds = 0.0;
    double renderSeconds = 0.0;  // the drawing part of the last frames, smoothed
    double waitedSeconds = 0.0;  // time spent in waits during the current frame
    std::vector<FrameRecord> frameRecords;

    OutputCallbacks outputCallbacks;
    WindowHandle messageWindow = 0;  // the window of the message being sent (0: the main one)
    bool coverOthers = false;
    Clock::time_point lastDisplayCheck;
    std::vector<MonitorRect> knownMonitors;
    // The primary monitor's mode before this run changed it (valid only then).
    SavedMode savedMode;
    OutputId nextOutputId = 1;
    std::vector<std::unique_ptr<Output>> outputs;
    std::size_t frameRecordLimit = 0;
};

}  // namespace kanvo
