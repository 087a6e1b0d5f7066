// A framework and a scene that record what the run modes ask of them, as lines of
// one shared log, with failures that a test can inject.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "present/framework.h"
#include "scene/saver_scene_base.h"
#include "tests/support/recording_presenter.h"

namespace kanvo::test {

using Log = std::vector<std::string>;

// Compares whole lines, arguments included: "Shutdown" does not match a logged "Shutdown 0".
inline bool Contains(const Log& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Counts identical lines, for tests where a call must come once or not at all.
inline int Exactly(const Log& log, const std::string& line)
{
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// Failures are injected in the two ways a scene can report them: Initialize and
// CreateDeviceObjects return the code set in their field, while OnFrameMove and Render throw a
// ResultError. With the default kOk everywhere the scene succeeds at everything.
class FakeScene : public CSaverSceneBase {
public:
    explicit FakeScene(Log& log) : log(log), settings("") {}
    void SetRunMode(int mode) override { log.push_back("scene.SetRunMode " + std::to_string(mode)); }
    HRESULT Initialize() override
    {
        // Logged before the result is returned, as in the other methods, so a failed attempt shows
        // in the log too.
        log.push_back("scene.Initialize");
        return initializeResult;
    }
    void Shutdown() override { log.push_back("scene.Shutdown"); }
    HRESULT CreateDeviceObjects(Presenter&) override
    {
        log.push_back("scene.CreateDeviceObjects");
        return createObjectsResult;
    }
    void ReleaseDeviceObjects() override { log.push_back("scene.ReleaseDeviceObjects"); }
    void OnFrameMove(Presenter&, double, float) override
    {
        log.push_back("scene.OnFrameMove");
        // The hook runs after the log line and before the failure check, so it can set
        // frameMoveFailure and have it thrown in the same frame.
        if (onFrameMove) onFrameMove();
        if (Failed(frameMoveFailure)) {
            throw ResultError(frameMoveFailure, "injected update failure");
        }
    }
    void Render(Presenter&, double, float) override
    {
        log.push_back("scene.Render");
        if (Failed(renderFailure)) {
            throw ResultError(renderFailure, "injected drawing failure");
        }
    }
    CSettings& GetSettings() override { return settings; }
    const char* GetAppName() override { return "Kanvo"; }
    bool HasNewFrame() const override { return newFrame; }
    void FrameNotShown() override { log.push_back("scene.FrameNotShown"); }
    // Kept out of the log, so tests that compare log lines are not disturbed by seed values.
    void MixIntoSeed(std::uint64_t value) override { seedMixes.push_back(value); }

    // Only a reference: the log must outlive the scene.
    Log& log;
    CSettings settings;
    HRESULT initializeResult = kOk;
    HRESULT createObjectsResult = kOk;
    HRESULT frameMoveFailure = kOk;
    HRESULT renderFailure = kOk;
    // Stays as the test sets it; Render does not clear it.
    bool newFrame = true;
    std::function<void()> onFrameMove;
    std::vector<std::uint64_t> seedMixes;
};

// Stands in for the window system and the main loop. It stores the callbacks given to it, and the
// test plays the outside world through Frame, Key, Click, Message and RemoveMonitor, usually from
// `script`. Time is simulated: it advances by waits and frames, not by the real clock, so timing
// tests are exact and take no real time.
class FakeFramework : public Framework {
public:
    explicit FakeFramework(Log& log) : log(log) {}

    void SetCallbackDeviceCreated(DeviceCreatedCallback callback, void* context) override
    {
        deviceCreated = callback;
        Hooked(callback != nullptr, context);
    }
    void SetCallbackDeviceReset(DeviceResetCallback callback, void* context) override
    {
        deviceReset = callback;
        Hooked(callback != nullptr, context);
    }
    void SetCallbackDeviceLost(DeviceLostCallback callback, void* context) override
    {
        deviceLost = callback;
        Hooked(callback != nullptr, context);
    }
    void SetCallbackDeviceDestroyed(DeviceDestroyedCallback callback, void* context) override
    {
        deviceDestroyed = callback;
        Hooked(callback != nullptr, context);
    }
    void SetCallbackFrameMove(FrameMoveCallback callback, void* context) override
    {
        frameMove = callback;
        Hooked(callback != nullptr, context);
    }
    void SetCallbackFrameRender(FrameRenderCallback callback, void* context) override
    {
        frameRender = callback;
        Hooked(callback != nullptr, context);
    }
    void SetCallbackKeyboard(KeyboardCallback callback, void* context) override
    {
        keyboard = callback;
        Hooked(callback != nullptr, context);
    }
    void SetCallbackMsgProc(MessageCallback callback, void* context) override
    {
        messageProc = callback;
        Hooked(callback != nullptr, context);
    }

    HRESULT Init(bool hotkeys, bool boxes) override
    {
        log.push_back(std::string("Init hotkeys=") + (hotkeys ? "1" : "0") + " boxes=" + (boxes ? "1" : "0"));
        // Arms the Escape handling in Key. CreatePreviewWindow disarms it again, so Init has to
        // come first, or it would turn Escape back on for a preview.
        escapeCloses = hotkeys;
        return initResult;
    }
    void SetCursorSettings(bool show, bool clip) override
    {
        log.push_back(std::string("Cursor show=") + (show ? "1" : "0") + " clip=" + (clip ? "1" : "0"));
    }
    HRESULT CreateMainWindow(const std::string& title) override
    {
        log.push_back("CreateMainWindow " + title);
        return windowResult;
    }
    HRESULT CreatePreviewWindow(WindowHandle parent) override
    {
        log.push_back("CreatePreviewWindow " + std::to_string(parent));
        escapeCloses = false;  // never in a window inside a foreign parent
        // Parent 0 fails with a fixed error whatever windowResult holds; other parents get
        // windowResult.
        return parent == 0 ? static_cast<HRESULT>(0x80070578u) : windowResult;
    }
    HRESULT CreateDevice(const DeviceSettings& requested, DeviceAcceptableCallback acceptable,
                         ModifyDeviceSettingsCallback modify, void* context) override
    {
        // Works on a copy that `modify` may change or refuse. A refusal returns before the log
        // line and before an entry of deviceResults is used, so it does not count as an attempt;
        // the logged line shows the settings after the change.
        DeviceSettings settings = requested;
        if (modify != nullptr && !modify(settings, context)) {
            return kFail;
        }
        log.push_back(std::string("CreateDevice ") + (settings.windowed ? "windowed " : "fullscreen ") +
                      std::to_string(settings.width) + "x" + std::to_string(settings.height) +
                      (settings.vsync ? " vsync" : ""));
        HRESULT result = kOk;
        // One entry is used up per attempt, and an empty queue means success. With {kFail, kOk}
        // the first call fails and the second goes on, which lets a test follow a fallback to
        // other settings.
        if (!deviceResults.empty()) {
            result = deviceResults.front();
            deviceResults.pop_front();
        }
        if (Failed(result)) {
            return result;
        }
        // Only the size is filled in from the settings; the other fields keep their defaults.
        BackBufferDesc desc;
        desc.width = settings.width;
        desc.height = settings.height;
        if (acceptable != nullptr && !acceptable(desc, context)) {
            return kFail;
        }
        // Set before the callbacks, so GetDevice already answers inside them, and a Shutdown after
        // a failing callback still reports the device as lost and destroyed.
        hasDevice = true;
        if (deviceCreated != nullptr) {
            ThrowIfFailed(deviceCreated(presenter, desc, deviceCreatedContext()), "created");
        }
        if (deviceReset != nullptr) {
            ThrowIfFailed(deviceReset(presenter, desc, deviceResetContext()), "reset");
        }
        return kOk;
    }
    HRESULT MainLoop() override
    {
        log.push_back("MainLoop");
        // A script replaces the default single frame entirely; it has to call Frame itself if it
        // wants one.
        if (script) {
            script(*this);
        } else {
            Frame();
        }
        return mainLoopResult;
    }
    // Only logs: the running script is not stopped and exitCode stays as it is.
    void PostQuit(int code) override { log.push_back("PostQuit " + std::to_string(code)); }
    // A wait with no message to end it lasts its whole time.
    void WaitForMessage(int milliseconds) override
    {
        log.push_back("Wait " + std::to_string(milliseconds));
        // A wait of 250 ms moves the clock by 0.25 s.
        time += milliseconds / 1000.0;
    }
    void Shutdown(int code) override
    {
        log.push_back("Shutdown " + std::to_string(code));
        // The flag is cleared before the callbacks run, so a second Shutdown is logged but does
        // not release anything twice. Lost comes before destroyed, the reverse of created and
        // reset.
        if (hasDevice) {
            hasDevice = false;
            if (deviceLost != nullptr) deviceLost(context);
            if (deviceDestroyed != nullptr) deviceDestroyed(context);
        }
        // Replaces whatever DisplayErrorMessage stored before.
        exitCode = code;
    }
    int GetExitCode() const override { return exitCode; }
    void DisplayErrorMessage(HRESULT code, const std::string& detail) override
    {
        log.push_back("DisplayErrorMessage " + std::string(ResultText(code)) + ": " + detail);
        exitCode = kExitCodeFailure;
    }
    std::string LastProblem() const override { return std::string(); }
    double Now() const override { return time; }
    // A fixed handle, also used as the sender in Message; messageProcFor is there for other
    // senders.
    WindowHandle GetWindow() const override { return 77; }
    Presenter* GetDevice() override { return hasDevice ? &presenter : nullptr; }
    DisplaySize GetDesktopSize() override { return desktop; }
    std::vector<DisplayMode> GetDisplayModes() override { return modes; }
    void EnableWindow(WindowHandle window, bool enable) override
    {
        log.push_back("EnableWindow " + std::to_string(window) + (enable ? " on" : " off"));
    }
    void KeepWindowOnTop(WindowHandle owner) override { log.push_back("KeepWindowOnTop " + std::to_string(owner)); }
    void SetWindowMinimumSize(int width, int height) override
    {
        log.push_back("WindowMinimumSize " + std::to_string(width) + "x" + std::to_string(height));
    }
    WindowHandle GetForegroundWindow() override { return foreground; }
    bool RedrawRequested() const override { return redraw; }
    void SetOutputCallbacks(const OutputCallbacks& callbacks) override { outputCallbacks = callbacks; }
    // `monitors` - 1 outputs beside the primary, ids 1, 2, ...
    HRESULT CoverOtherMonitors() override
    {
        log.push_back("CoverOtherMonitors");
        // The primary is not counted here: monitors = 3 makes outputs 1 and 2. An output joins the
        // lists before its reset callback runs, so it stays listed when that callback fails, and
        // the outputs after it are not made.
        for (int id = 1; id < monitors; ++id) {
            outputDevices.push_back(std::make_unique<RecordingPresenter>(1280, 1024));
            outputIds.push_back(id);
            if (outputCallbacks.reset != nullptr) {
                const HRESULT hr =
                    outputCallbacks.reset(id, *outputDevices.back(), BackBufferDesc{}, outputCallbacks.context);
                if (Failed(hr)) return hr;
            }
        }
        return kOk;
    }
    // The monitor of output `id` goes away.
    void RemoveMonitor(int id)
    {
        for (std::size_t i = 0; i < outputIds.size(); ++i) {
            if (outputIds[i] == id) {
                // Called while the device still exists, so the callback can release what belongs
                // to it; the entry is erased afterwards.
                if (outputCallbacks.lost != nullptr) outputCallbacks.lost(id, true, outputCallbacks.context);
                // Both vectors lose the same index to stay in step. The loop ends right after,
                // since the later entries have moved; an unknown id changes nothing.
                outputIds.erase(outputIds.begin() + static_cast<std::ptrdiff_t>(i));
                outputDevices.erase(outputDevices.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    HRESULT BeginScene() override { return kOk; }
    HRESULT EndScene() override { return kOk; }

    // One frame as the main loop runs it, `elapsed` after the last.
    void Frame(float elapsed = 1.0f / 60.0f)
    {
        // The frame callbacks are called without a null check, so they must be hooked before a
        // frame runs. Both see the same time, which advances only after the outputs are drawn.
        frameMove(presenter, time, elapsed, context);
        if (frameRender(presenter, time, elapsed, context)) {
            log.push_back("Present");
        }
        // The outputs get their turn even when the main frame was not presented.
        RenderOutputs();
        time += elapsed;
    }
    // One pass of the main loop on a display refreshed `hz` times a second: the
    // frame's own work takes a millisecond, and a presented frame waits for the
    // next refresh when `vsync`.
    void DisplayFrame(double hz, bool vsync)
    {
        frameMove(presenter, time, 0.0f, context);
        time += 0.001;
        if (frameRender(presenter, time, 0.0f, context)) {
            log.push_back("Present");
            // Rounds up to the next refresh: at 60 Hz a frame presented at 0.001 s gives
            // ceil(0.06) / 60, about 0.0167 s. A frame that is not presented costs only its
            // millisecond.
            if (vsync) time = std::ceil(time * hz) / hz;
        }
    }
    // The outputs' drawing after a frame, as the main loop does it.
    void RenderOutputs()
    {
        for (std::size_t i = 0; i < outputIds.size(); ++i) {
            // An output is logged as presented only when its render callback returns true.
            if (outputCallbacks.render != nullptr &&
                outputCallbacks.render(outputIds[i], *outputDevices[i], false, outputCallbacks.context)) {
                log.push_back("Present output " + std::to_string(outputIds[i]));
            }
        }
    }
    // A key as the window delivers it: the message, the keyboard callback, then
    // Escape's default hot key (in a window of the framework's own).
    void Key(int key, bool down = true)
    {
        Message(WindowMessage{down ? MessageKind::kKeyDown : MessageKind::kKeyUp, key});
        // Follows whatever the message callback answered, since Message drops its stop flag.
        keyboard(key, down, false, context);
        // Only a press closes, not the release, and only while Init has armed the hot key and no
        // preview window was created since.
        if (down && escapeCloses && key == kKeyEscape) {
            log.push_back("Escape closes");
            PostQuit(0);
        }
    }
    // A left click (press and release) at a back-buffer position.
    void Click(int x, int y)
    {
        Message(WindowMessage{MessageKind::kButtonDown, 0, false, kButtonLeft, x, y});
        Message(WindowMessage{MessageKind::kButtonUp, 0, false, kButtonLeft, x, y});
    }
    // A message from another window than the main one.
    void messageProcFor(WindowHandle window, const WindowMessage& message, bool* stop)
    {
        // Hands the stop flag back to the caller, unlike Message.
        messageProc(window, message, stop, context);
    }
    void Message(const WindowMessage& message)
    {
        bool stop = false;
        messageProc(GetWindow(), message, &stop, context);
    }
    // Whether every callback is unhooked.
    bool AllUnhooked() const
    {
        // Looks at the eight single callbacks; outputCallbacks and the remembered context are not
        // part of the answer.
        return deviceCreated == nullptr && deviceReset == nullptr && deviceLost == nullptr &&
            deviceDestroyed == nullptr && frameMove == nullptr && frameRender == nullptr && keyboard == nullptr &&
            messageProc == nullptr;
    }

    Log& log;
    // One device for the framework's whole life, lent by reference to the callbacks; hasDevice
    // decides whether GetDevice shows it.
    RecordingPresenter presenter;
    HRESULT initResult = kOk;
    HRESULT windowResult = kOk;
    HRESULT mainLoopResult = kOk;
    std::deque<HRESULT> deviceResults;
    std::function<void(FakeFramework&)> script;
    DisplaySize desktop{1920, 1080};
    std::vector<DisplayMode> modes;
    WindowHandle foreground = 4242;
    bool redraw = false;
    int exitCode = 0;
    bool hasDevice = false;
    bool escapeCloses = false;
    double time = 0.0;
    void* context = nullptr;
    // Counts the primary, so 1 means CoverOtherMonitors has nothing to add.
    int monitors = 1;
    OutputCallbacks outputCallbacks;
    // Parallel to outputDevices: the same index means the same output.
    std::vector<int> outputIds;
    // Held by pointer so that a presenter keeps its address while the vector grows; the reset
    // callback was given a reference to it.
    std::vector<std::unique_ptr<RecordingPresenter>> outputDevices;

private:
    void Hooked(bool set, void* hookContext)
    {
        // One context serves all callbacks, so they must be hooked with the same one; the last
        // hooked wins. Unhooking leaves it in place, so callbacks still set, such as deviceLost in
        // Shutdown, keep a valid argument.
        if (set) context = hookContext;
    }
    void* deviceCreatedContext() const { return context; }
    void* deviceResetContext() const { return context; }

    DeviceCreatedCallback deviceCreated = nullptr;
    DeviceResetCallback deviceReset = nullptr;
    DeviceLostCallback deviceLost = nullptr;
    DeviceDestroyedCallback deviceDestroyed = nullptr;
    FrameMoveCallback frameMove = nullptr;
    FrameRenderCallback frameRender = nullptr;
    KeyboardCallback keyboard = nullptr;
    MessageCallback messageProc = nullptr;
};

// A scene factory whose scenes log into `log`; `configure` adjusts each new scene.
inline SceneFactory FakeSceneFactory(Log& log, std::function<void(FakeScene&)> configure = {})
{
    // The log is captured by reference and must outlive the factory and its scenes, while
    // `configure` is copied. It runs before the scene is handed out, so a failure for Initialize
    // can be set in time. The caller owns the scene; a pointer kept by `configure` is good only as
    // long as that scene lives.
    return [&log, configure]() -> std::unique_ptr<CSaverSceneBase> {
        auto scene = std::make_unique<FakeScene>(log);
        if (configure) configure(*scene);
        return scene;
    };
}

}  // namespace kanvo::test
