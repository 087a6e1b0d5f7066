// The application framework the run modes stand on: eight callbacks with a
// context, initialisation, cursor settings, the main window or a preview window
// inside a foreign parent, the device, the main loop, shutdown and the exit code,
// the error report, the getters and the display-mode list.  The run modes use it
// only through this interface, so that they are tested with a fake one; the real
// one stands on SDL and Xlib (sdl_framework.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "os/display_info.h"
#include "present/presenter.h"

namespace kanvo {

// A window of the windowing system (an X11 window id); 0 is no window.
using WindowHandle = std::uint64_t;
// The parent that stands for the root window of the default screen.
inline constexpr WindowHandle kRootWindowParent = ~WindowHandle{0};

// Key codes of the keyboard callback, numbered like the virtual keys the saver's
// hosts use: letters and digits are their upper-case ASCII codes.  Keys without a
// number of their own arrive as kKeyOther.
inline constexpr int kKeyBackspace = 0x08;
inline constexpr int kKeyTab = 0x09;
inline constexpr int kKeyReturn = 0x0D;
inline constexpr int kKeyShift = 0x10;
inline constexpr int kKeyControl = 0x11;
inline constexpr int kKeyAlt = 0x12;
inline constexpr int kKeyEscape = 0x1B;
inline constexpr int kKeySpace = 0x20;
inline constexpr int kKeyLeft = 0x25;
inline constexpr int kKeyUp = 0x26;
inline constexpr int kKeyRight = 0x27;
inline constexpr int kKeyDown = 0x28;
inline constexpr int kKeyF1 = 0x70;
inline constexpr int kKeyOther = 0xFF;

// The window messages passed to the message callback.
enum class MessageKind {
    kKeyDown,
    kKeyUp,
    kMouseMove,
    kButtonDown,
    kButtonUp,
    kWheel,
    kExpose,  // the window must be drawn again
    kResize,  // the client area changed size (x, y: the new size)
    kClose,   // the window is being closed
};

inline constexpr int kButtonLeft = 1;
inline constexpr int kButtonMiddle = 2;
inline constexpr int kButtonRight = 3;

struct WindowMessage {
    MessageKind kind = MessageKind::kExpose;
    int key = 0;  // key messages: the key code
    bool repeat = false;
    int button = 0;  // button messages: kButtonLeft ...
    // Mouse messages: the position in back-buffer pixels (where the frame draws
    // it), origin at the top left; resize: the new client size.
    int x = 0;
    int y = 0;
    int wheel = 0;  // wheel steps, positive away from the user
};

// What a device is created with, and what the modify callback may change.
struct DeviceSettings {
    bool windowed = true;
    int width = 0;  // 0 x 0: the window's client size
    int height = 0;
    bool vsync = true;           // presentation synchronised to the refresh
    bool forceSoftware = false;  // the software renderer even where an accelerated one exists
};

// The back buffer as the created and reset callbacks see it.
struct BackBufferDesc {
    int width = 0;
    int height = 0;
    bool windowed = true;
    bool accelerated = false;
    std::string rendererName;  // the renderer the device runs on ("opengl", "software", ...)
};

using DeviceCreatedCallback = HRESULT (*)(Presenter& device, const BackBufferDesc& desc, void* context);
using DeviceResetCallback = HRESULT (*)(Presenter& device, const BackBufferDesc& desc, void* context);
using DeviceLostCallback = void (*)(void* context);
using DeviceDestroyedCallback = void (*)(void* context);
// Returns whether the frame was composed into the back buffer; only composed
// frames are presented.
using FrameRenderCallback = bool (*)(Presenter& device, double time, float elapsed, void* context);
using FrameMoveCallback = void (*)(Presenter& device, double time, float elapsed, void* context);
using KeyboardCallback = void (*)(int key, bool down, bool altDown, void* context);
using MessageCallback = std::intptr_t (*)(WindowHandle window, const WindowMessage& message, bool* stop, void* context);
using DeviceAcceptableCallback = bool (*)(const BackBufferDesc& desc, void* context);
using ModifyDeviceSettingsCallback = bool (*)(DeviceSettings& settings, void* context);

// The monitors beside the primary one that a full-screen run covers, each with a
// window and a device of its own (an output).  An output's id stays the same as
// long as its monitor is there.
using OutputId = int;
struct OutputCallbacks {
    // The output's device was made, or its monitor changed size (`desc` tells the
    // new one): the owner makes what it draws with.
    HRESULT (*reset)(OutputId output, Presenter& device, const BackBufferDesc& desc, void* context) = nullptr;
    // The device goes; `removed`: the monitor with it, for good.
    void (*lost)(OutputId output, bool removed, void* context) = nullptr;
    // Draws the output's frame when something changed, or always when `redraw`
    // (an expose, a new size); returns whether it composed a frame to present.
    bool (*render)(OutputId output, Presenter& device, bool redraw, void* context) = nullptr;
    void* context = nullptr;
};

// The exit code a reported failure leaves (1 is the second instance's).
inline constexpr int kExitCodeFailure = 2;

class Framework {
public:
    virtual ~Framework() = default;

    // The eight callbacks; each is called with the context given with it.  A null
    // callback unhooks.
    virtual void SetCallbackDeviceCreated(DeviceCreatedCallback callback, void* context) = 0;
    virtual void SetCallbackDeviceReset(DeviceResetCallback callback, void* context) = 0;
    virtual void SetCallbackDeviceLost(DeviceLostCallback callback, void* context) = 0;
    virtual void SetCallbackDeviceDestroyed(DeviceDestroyedCallback callback, void* context) = 0;
    virtual void SetCallbackFrameMove(FrameMoveCallback callback, void* context) = 0;
    virtual void SetCallbackFrameRender(FrameRenderCallback callback, void* context) = 0;
    virtual void SetCallbackKeyboard(KeyboardCallback callback, void* context) = 0;
    virtual void SetCallbackMsgProc(MessageCallback callback, void* context) = 0;

    // Starts the windowing system.  With `handleDefaultHotkeys` Escape closes a
    // window the framework made itself (never a preview window in a foreign
    // parent).  With `showMsgBoxOnError` DisplayErrorMessage shows a message box.
    virtual HRESULT Init(bool handleDefaultHotkeys, bool showMsgBoxOnError) = 0;
    // The mouse cursor in full screen: shown or hidden, clipped to the window or not.
    virtual void SetCursorSettings(bool showCursorWhenFullScreen, bool clipCursorWhenFullScreen) = 0;
    // The main window, hidden until the device is created, with `title`.
    virtual HRESULT CreateMainWindow(const std::string& title) = 0;
    // A child window filling the foreign window `parent`, which the framework then
    // draws into; it follows the parent's size, and the run ends when the parent or
    // the child is destroyed.  Input in it is never acted upon by the framework.
    virtual HRESULT CreatePreviewWindow(WindowHandle parent) = 0;
    // The device on the window, windowed or full screen at the size asked for; the
    // created and reset callbacks have run when it returns.  A failure leaves no
    // device (and the display's mode as it was).
    virtual HRESULT CreateDevice(const DeviceSettings& settings, DeviceAcceptableCallback acceptable,
                                 ModifyDeviceSettingsCallback modify, void* context) = 0;
    // Handles messages first, then calls frame move and frame render while none
    // are waiting; returns after the quit message.  A ResultError raised by a
    // callback leaves it as it is.
    virtual HRESULT MainLoop() = 0;
    // Seconds of a steady clock, the one the frame callbacks' `time` is read from.
    virtual double Now() const = 0;
    // Posts the quit message: the main loop returns once the current frame is done.
    virtual void PostQuit(int exitCode) = 0;
    // Waits until a message arrives or `milliseconds` have passed.
    virtual void WaitForMessage(int milliseconds) = 0;
    // Releases the device (lost and destroyed callbacks), the window, the
    // display's mode, and sets the exit code.
    virtual void Shutdown(int exitCode) = 0;
    virtual int GetExitCode() const = 0;
    // Reports a failure: a message box where one can be shown, else standard
    // error; the exit code becomes kExitCodeFailure.
    virtual void DisplayErrorMessage(HRESULT code, const std::string& detail) = 0;
    // What went wrong in the last failing call, in words (empty when nothing did).
    virtual std::string LastProblem() const = 0;

    virtual WindowHandle GetWindow() const = 0;
    // The device, or null when none exists.
    virtual Presenter* GetDevice() = 0;
    // The primary display's current size.
    virtual DisplaySize GetDesktopSize() = 0;
    // The display modes of the primary display, 640 x 480 and larger, sorted by
    // width, height, format and refresh rate.
    virtual std::vector<DisplayMode> GetDisplayModes() = 0;
    // The window that has the keyboard focus of the desktop at this moment (0 when
    // none can be told).
    virtual WindowHandle GetForegroundWindow() = 0;
    // Makes the foreign window `window` refuse the user's input (`enable` false)
    // or accept it again; what the windowing system allows of it.
    virtual void EnableWindow(WindowHandle window, bool enable) = 0;
    // Keeps the main window above `owner` and above the other windows.
    virtual void KeepWindowOnTop(WindowHandle owner) = 0;
    // The smallest size the user may give the main window (a window of its own,
    // not full screen).
    virtual void SetWindowMinimumSize(int /*width*/, int /*height*/) {}
    // After a full-screen device: covers every other monitor with a full-screen
    // window of its own at the monitor's desktop size, each with a device, and
    // keeps doing so as monitors come, go or change size; the callbacks are told
    // of every output.  A failure leaves none of them (the run should then end:
    // a monitor must never go on showing the desktop).  By default there is only
    // the one monitor.
    virtual void SetOutputCallbacks(const OutputCallbacks& /*callbacks*/) {}
    virtual HRESULT CoverOtherMonitors() { return kOk; }
    // Whether something other than the scene asks for the next frame to be drawn
    // (an expose, a resize, a device reset).  Reset when a frame is presented.
    virtual bool RedrawRequested() const = 0;
    // Scene brackets around the drawing of a frame.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
};

// A coordinate of the window's client area (`windowExtent` long) in back-buffer
// pixels (`bufferExtent` long): the two differ on a high-density display.
constexpr int WindowToBackBuffer(int value, int windowExtent, int bufferExtent) noexcept
{
    if (windowExtent <= 0 || bufferExtent <= 0 || windowExtent == bufferExtent) return value;
    return static_cast<int>(static_cast<long long>(value) * bufferExtent / windowExtent);
}

// Sorts display modes by width, height, format and refresh rate, drops those
// smaller than 640 x 480 and repeated ones.
std::vector<DisplayMode> SortedDisplayModes(std::vector<DisplayMode> modes);

}  // namespace kanvo
