#include "present/sdl_framework.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>

#ifdef __linux__
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#endif

#include "core/printable_text.h"
#include "os/diagnostics.h"
#include "os/quit_signal.h"
#include "present/frame_pacing.h"
#include "present/gl_probe.h"
#include "present/sdl_presenter.h"

#ifdef _WIN32
// SDL_syswm.h brings in windows.h, whose SendMessage macro would rename ours.
#undef SendMessage
#endif

namespace kanvo {

namespace {

void SetHints()
{
    // The run ends on SIGTERM and SIGINT through our own handlers (os/).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A saver must not hold off the system's own screen saver or its locker.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
#ifndef _WIN32
    // The window layer is X11's; the environment may still choose otherwise.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
#endif
    // Leaving full screen when the window loses focus would end a saver's display.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The software renderer draws into the window's own X11 surface, not into a
    // texture of a GL context made behind it (which, on a machine without an
    // accelerated GL, only adds the GL rasteriser's threads to the cost).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#ifdef _WIN32
    // As the program's manifest says: per-monitor v2 DPI awareness, so that the
    // system never stretches the windows and full screen has the monitor's
    // native pixels (SDL falls back to per-monitor and system awareness itself).
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
}

bool videoQueryFailed = false;

// The primary monitor's rectangle: the windowing system's own word for it, else
// SDL's first display (SDL's video must be started).  SDL does not always list
// the primary first, nor every monitor from the start.
SDL_Rect PrimaryBounds()
{
    const std::vector<MonitorRect> monitors = ListMonitors(nullptr);
    if (!monitors.empty()) {
        const MonitorRect& m = monitors.front();
        return SDL_Rect{m.x, m.y, m.width, m.height};
    }
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    return bounds;
}

// SDL's index of the primary monitor, for its modes: the display with the
// primary's rectangle, else 0.
int PrimaryDisplay()
{
    const SDL_Rect primary = PrimaryBounds();
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(i, &r) == 0 && r.x == primary.x && r.y == primary.y && r.w == primary.w &&
            r.h == primary.h) {
            return i;
        }
    }
    return 0;
}

bool QueryDisplaySize(DisplaySize* size)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (videoQueryFailed) {
            return false;
        }
        SetHints();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            videoQueryFailed = true;
            return false;
        }
    }
    const SDL_Rect primary = PrimaryBounds();
    if (primary.w <= 0 || primary.h <= 0) {
        return false;
    }
    size->width = primary.w;
    size->height = primary.h;
    return true;
}

// `text` broken into lines of at most `width` characters at spaces (a longer word
// keeps a line of its own).
std::string WrappedText(const std::string& text, std::size_t width)
{
    std::string wrapped;
    std::size_t lineLength = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::size_t wordLength = end - start;
        if (lineLength > 0 && lineLength + 1 + wordLength > width) {
            wrapped += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped.append(text, start, wordLength);
        lineLength += wordLength;
        start = end + 1;
    }
    return wrapped;
}

int KeyCode(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z) {
        return 'A' + (key - SDLK_a);
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return '0' + (key - SDLK_0);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return kKeyF1 + (key - SDLK_F1);
    }
    switch (key) {
        case SDLK_BACKSPACE:
            return kKeyBackspace;
        case SDLK_TAB:
            return kKeyTab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return kKeyReturn;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return kKeyShift;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return kKeyControl;
        case SDLK_LALT:
        case SDLK_RALT:
            return kKeyAlt;
        case SDLK_ESCAPE:
            return kKeyEscape;
        case SDLK_SPACE:
            return kKeySpace;
        case SDLK_LEFT:
            return kKeyLeft;
        case SDLK_UP:
            return kKeyUp;
        case SDLK_RIGHT:
            return kKeyRight;
        case SDLK_DOWN:
            return kKeyDown;
        default:
            return kKeyOther;
    }
}

int ButtonCode(Uint8 button)
{
    switch (button) {
        case SDL_BUTTON_LEFT:
            return kButtonLeft;
        case SDL_BUTTON_MIDDLE:
            return kButtonMiddle;
        case SDL_BUTTON_RIGHT:
            return kButtonRight;
        default:
            return 4 + (button - SDL_BUTTON_X1);
    }
}

#ifdef __linux__
// SDL shows a message box on X11 from a child process it forks and waits for.
// Such a child inherits the single-instance lock and the X connections, and
// would outlive a parent ended by a signal, keeping the box up and every later
// start out.  A child forked while a box is being shown is therefore ended
// together with the thread that shows the box.
std::atomic<pid_t> boxShower{0};

void EndWithBoxShower()
{
    const pid_t shower = boxShower.load();
    if (shower == 0) {
        return;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above took effect.
    if (getppid() != shower) {
        _exit(kExitCodeFailure);
    }
}

// Marks the stretch in which the calling thread shows a message box.
class BoxShowing {
public:
    BoxShowing()
    {
        static const bool registered = pthread_atfork(nullptr, nullptr, EndWithBoxShower) == 0;
        if (!registered) {
            WriteDiagnosticF("kanvo: a message box's process may outlive the run\n");
        }
        boxShower.store(getpid());
    }
    ~BoxShowing() { boxShower.store(0); }
    BoxShowing(const BoxShowing&) = delete;
    BoxShowing& operator=(const BoxShowing&) = delete;
};
#else
// Windows shows the box in this process.
class BoxShowing {};
#endif

}  // namespace

SdlFramework::SdlFramework()
{
    X11Host::KeepRunningThroughErrors();
    // The GL question is asked before anything of SDL's video starts (see
    // gl_probe.h), unless the user names the renderer.
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr) {
        glProbe.Start();
    }
    SetDisplaySizeQuery(QueryDisplaySize);
}

SdlFramework::~SdlFramework()
{
    try {
        ReleaseOutputs();
        ReleaseDevice();
    } catch (...) {
        // A callback failing at this point has nobody left to report to.
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    host.Close();
    SetDisplaySizeQuery(nullptr);
    SDL_Quit();
}

HRESULT SdlFramework::Fail(HRESULT code, const std::string& what)
{
    problem = what;
    return code;
}

void SdlFramework::SetCallbackDeviceCreated(DeviceCreatedCallback callback, void* context)
{
    deviceCreated = callback;
    deviceCreatedContext = context;
}
void SdlFramework::SetCallbackDeviceReset(DeviceResetCallback callback, void* context)
{
    deviceReset = callback;
    deviceResetContext = context;
}
void SdlFramework::SetCallbackDeviceLost(DeviceLostCallback callback, void* context)
{
    deviceLost = callback;
    deviceLostContext = context;
}
void SdlFramework::SetCallbackDeviceDestroyed(DeviceDestroyedCallback callback, void* context)
{
    deviceDestroyed = callback;
    deviceDestroyedContext = context;
}
void SdlFramework::SetCallbackFrameMove(FrameMoveCallback callback, void* context)
{
    frameMove = callback;
    frameMoveContext = context;
}
void SdlFramework::SetCallbackFrameRender(FrameRenderCallback callback, void* context)
{
    frameRender = callback;
    frameRenderContext = context;
}
void SdlFramework::SetCallbackKeyboard(KeyboardCallback callback, void* context)
{
    keyboard = callback;
    keyboardContext = context;
}
void SdlFramework::SetCallbackMsgProc(MessageCallback callback, void* context)
{
    messageProc = callback;
    messageContext = context;
}

HRESULT SdlFramework::Init(bool handleDefaultHotkeys, bool showMsgBoxOnError)
{
    hotkeys = handleDefaultHotkeys;
    messageBoxes = showMsgBoxOnError;
    SetHints();
    InstallQuitSignalHandlers();
    if (!initialised) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return Fail(kFail, std::string("cannot open the display: ") + SDL_GetError());
        }
        initialised = true;
    }
    start = lastFrame = Clock::now();
    return kOk;
}

void SdlFramework::SetCursorSettings(bool showCursorWhenFullScreen, bool clipCursorWhenFullScreen)
{
    showCursorFullScreen = showCursorWhenFullScreen;
    clipCursorFullScreen = clipCursorWhenFullScreen;
    ApplyCursor();
}

void SdlFramework::ApplyCursor()
{
    if (window == nullptr || hosted) {
        return;
    }
    if (fullScreen) {
        SDL_ShowCursor(showCursorFullScreen ? SDL_ENABLE : SDL_DISABLE);
        SDL_SetWindowGrab(window, clipCursorFullScreen ? SDL_TRUE : SDL_FALSE);
    } else {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_SetWindowGrab(window, SDL_FALSE);
    }
}

HRESULT SdlFramework::CreateMainWindow(const std::string& title)
{
    if (!initialised) {
        return Fail(kFail, "the framework is not initialised");
    }
    if (window != nullptr) {
        return Fail(kFail, "the window exists already");
    }
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        return Fail(kFail, std::string("cannot create the window: ") + SDL_GetError());
    }
    return kOk;
}

HRESULT SdlFramework::CreatePreviewWindow(WindowHandle parent)
{
    // From here on errors go to standard error only: a hosted window may sit on a
    // locked screen, where a message box can neither be seen nor answered.
    hosted = true;
    if (!initialised) {
        return Fail(kFail, "the framework is not initialised");
    }
    if (window != nullptr) {
        return Fail(kFail, "the window exists already");
    }
    std::string why;
    const HRESULT created = host.CreateChild(parent, &why);
    if (Failed(created)) {
        return Fail(created, "cannot make the preview window: " + why);
    }
    window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(host.Child())));
    if (window == nullptr) {
        const std::string error = SDL_GetError();
        host.Close();
        return Fail(kFail, "cannot draw into the preview window: " + error);
    }
    return kOk;
}

void SdlFramework::LeaveFullScreen()
{
    if (window != nullptr && fullScreen) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_HideWindow(window);
        fullScreen = false;
        RestorePrimaryMode(savedMode);
    }
}

HRESULT SdlFramework::CreateDevice(const DeviceSettings& requested, DeviceAcceptableCallback acceptable,
                                   ModifyDeviceSettingsCallback modify, void* context)
{
    if (window == nullptr) {
        return Fail(kFail, "there is no window to create the device on");
    }
    if (presenter != nullptr) {
        return Fail(kFail, "the device exists already");
    }
    DeviceSettings settings = requested;
    if (modify != nullptr && !modify(settings, context)) {
        return Fail(kFail, "the device settings were refused");
    }

    if (!hosted) {
        const DisplaySize desktop = GetDesktopSize();
        const SDL_Rect display = PrimaryBounds();
        const int width = settings.width > 0 ? settings.width : (settings.windowed ? 800 : desktop.width);
        const int height = settings.height > 0 ? settings.height : (settings.windowed ? 600 : desktop.height);
        if (settings.windowed) {
            SDL_SetWindowSize(window, width, height);
            SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        } else if (width == desktop.width && height == desktop.height) {
            // SDL keeps a full-screen window where it was when nothing (no window
            // manager) moves it: put it on the display first.
            SDL_SetWindowPosition(window, display.x, display.y);
            SDL_SetWindowSize(window, width, height);
            if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
                return Fail(kFail, std::string("cannot go full screen: ") + SDL_GetError());
            }
            fullScreen = true;
        } else {
            // Another size than the desktop's is a change of the display's mode,
            // which only a mode the display lists can make.
            const auto modes = GetDisplayModes();
            const auto found = std::find_if(modes.begin(), modes.end(), [&](const DisplayMode& mode) {
                return mode.width == width && mode.height == height;
            });
            if (found == modes.end()) {
                return Fail(kNotSupported,
                            "the display has no mode of " + std::to_string(width) + " x " + std::to_string(height));
            }
            SDL_DisplayMode mode{};
            mode.w = width;
            mode.h = height;
            mode.format = found->format;
            mode.refresh_rate = found->refresh;
            SDL_SetWindowPosition(window, display.x, display.y);
            SDL_SetWindowSize(window, width, height);
            // SDL gives the mode back when the window leaves full screen, but not
            // reliably with several monitors: the mode is kept here too.
            savedMode = SavePrimaryMode();
            if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
                const std::string error = SDL_GetError();
                SDL_SetWindowFullscreen(window, 0);
                RestorePrimaryMode(savedMode);
                return Fail(kNotSupported,
                            "cannot change the display to " + std::to_string(width) + " x " + std::to_string(height) +
                                ": " + error);
            }
            fullScreen = true;
        }
        SDL_ShowWindow(window);
        if (fullScreen) {
            // Without a window manager nothing moves a full-screen window onto the
            // display: place it there once it is mapped.
            const SDL_Rect bounds = PrimaryBounds();
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
        }
        SDL_RaiseWindow(window);
        ApplyCursor();
    }

    // A renderer the user names (SDL_RENDER_DRIVER) is taken whatever it is.
    const bool userChoice = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!settings.forceSoftware && (userChoice || !glProbe.DrawsOnTheProcessor())) {
        const Uint32 flags = static_cast<Uint32>(SDL_RENDERER_ACCELERATED) |
            (settings.vsync ? static_cast<Uint32>(SDL_RENDERER_PRESENTVSYNC) : 0u);
        renderer = SDL_CreateRenderer(window, -1, flags);
    }
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        const std::string error = SDL_GetError();
        LeaveFullScreen();
        return Fail(kFail, "cannot create a renderer on the window: " + error);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    backBuffer.width = outputWidth;
    backBuffer.height = outputHeight;
    backBuffer.windowed = !fullScreen;
    backBuffer.accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
    backBuffer.rendererName = info.name != nullptr ? info.name : "";
    vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_DisplayMode current{};
    refreshSeconds = 0.0;
    const int displayIndex = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetCurrentDisplayMode(displayIndex >= 0 ? displayIndex : 0, &current) == 0 && current.refresh_rate > 0) {
        refreshSeconds = 1.0 / current.refresh_rate;
    }
    presenter = std::make_unique<SdlPresenter>(renderer);

    if (acceptable != nullptr && !acceptable(backBuffer, context)) {
        presenter.reset();
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        LeaveFullScreen();
        return Fail(kFail, "the device was not accepted");
    }
    bool created = false;
    try {
        if (deviceCreated != nullptr) {
            const HRESULT hr = deviceCreated(*presenter, backBuffer, deviceCreatedContext);
            if (Failed(hr)) {
                throw ResultError(hr, "the device's objects could not be created");
            }
        }
        created = true;
        if (deviceReset != nullptr) {
            const HRESULT hr = deviceReset(*presenter, backBuffer, deviceResetContext);
            if (Failed(hr)) {
                throw ResultError(hr, "the device could not be reset");
            }
        }
    } catch (...) {
        if (created && deviceDestroyed != nullptr) {
            deviceDestroyed(deviceDestroyedContext);
        }
        presenter.reset();
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        LeaveFullScreen();
        throw;
    }
    redrawRequested = true;
    return kOk;
}

void SdlFramework::ResetDevice()
{
    if (presenter == nullptr) {
        return;
    }
    if (deviceLost != nullptr) {
        deviceLost(deviceLostContext);
    }
    if (deviceReset != nullptr) {
        const HRESULT hr = deviceReset(*presenter, backBuffer, deviceResetContext);
        if (Failed(hr)) {
            throw ResultError(hr, "the device could not be reset");
        }
    }
    redrawRequested = true;
}

void SdlFramework::ReleaseDevice()
{
    if (presenter != nullptr) {
        std::unique_ptr<SdlPresenter> releasing = std::move(presenter);
        if (deviceLost != nullptr) {
            deviceLost(deviceLostContext);
        }
        if (deviceDestroyed != nullptr) {
            deviceDestroyed(deviceDestroyedContext);
        }
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
}

void SdlFramework::SendMessage(const WindowMessage& message, bool* stop)
{
    if (messageProc != nullptr) {
        messageProc(messageWindow != 0 ? messageWindow : GetWindow(), message, stop, messageContext);
    }
}

namespace {

// The window an input event came from (0: none named).
std::uint32_t EventWindowId(const SDL_Event& event)
{
    switch (event.type) {
        case SDL_WINDOWEVENT:
            return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return event.key.windowID;
        case SDL_MOUSEMOTION:
            return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return event.button.windowID;
        case SDL_MOUSEWHEEL:
            return event.wheel.windowID;
        default:
            return 0;
    }
}

// The windowing system's own id of `window`, which other programs know it by.
WindowHandle SystemHandle(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
#ifdef _WIN32
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WINDOWS) {
        return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(info.info.win.window));
    }
#else
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        return static_cast<WindowHandle>(info.info.x11.window);
    }
#endif
    return SDL_GetWindowID(window);
}

}  // namespace

void SdlFramework::HandleEvent(const SDL_Event& event)
{
    if (event.type == SDL_DISPLAYEVENT) {
        // A monitor came, went or changed: every one stays covered.
        FollowDisplayChanges();
        return;
    }
    messageWindow = 0;
    if (Output* output = outputs.empty() ? nullptr : OutputOfWindow(EventWindowId(event))) {
        // Another monitor's window: only its own drawing and the input count.
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN) {
                output->redraw = true;
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && output->renderer != nullptr) {
                SDL_GetRendererOutputSize(output->renderer, &output->desc.width, &output->desc.height);
                output->redraw = true;
            }
            return;
        }
        messageWindow = SystemHandle(output->window);
    }
    bool stop = false;
    WindowMessage message;
    switch (event.type) {
        case SDL_QUIT:
            PostQuit(0);
            return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    message.kind = MessageKind::kClose;
                    SendMessage(message, &stop);
                    PostQuit(0);
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                    redrawRequested = true;
                    message.kind = MessageKind::kExpose;
                    SendMessage(message, &stop);
                    return;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    redrawRequested = true;
                    if (renderer != nullptr) {
                        SDL_GetRendererOutputSize(renderer, &backBuffer.width, &backBuffer.height);
                    }
                    message.kind = MessageKind::kResize;
                    message.x = event.window.data1;
                    message.y = event.window.data2;
                    SendMessage(message, &stop);
                    return;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimised = true;
                    return;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                    minimised = false;
                    redrawRequested = true;
                    return;
                default:
                    return;
            }
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            ResetDevice();
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = event.type == SDL_KEYDOWN;
            message.kind = down ? MessageKind::kKeyDown : MessageKind::kKeyUp;
            message.key = KeyCode(event.key.keysym.sym);
            message.repeat = event.key.repeat != 0;
            SendMessage(message, &stop);
            if (stop) {
                return;
            }
            if (keyboard != nullptr) {
                keyboard(message.key, down, (event.key.keysym.mod & KMOD_ALT) != 0, keyboardContext);
            }
            if (down && hotkeys && !hosted && message.key == kKeyEscape) {
                PostQuit(0);
            }
            return;
        }
        case SDL_MOUSEMOTION:
            message.kind = MessageKind::kMouseMove;
            message.x = event.motion.x;
            message.y = event.motion.y;
            ToBackBuffer(&message.x, &message.y);
            SendMessage(message, &stop);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            message.kind = event.type == SDL_MOUSEBUTTONDOWN ? MessageKind::kButtonDown : MessageKind::kButtonUp;
            message.button = ButtonCode(event.button.button);
            message.x = event.button.x;
            message.y = event.button.y;
            ToBackBuffer(&message.x, &message.y);
            SendMessage(message, &stop);
            return;
        case SDL_MOUSEWHEEL:
            message.kind = MessageKind::kWheel;
            SDL_GetMouseState(&message.x, &message.y);
            ToBackBuffer(&message.x, &message.y);
            message.wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            SendMessage(message, &stop);
            return;
        default:
            return;
    }
}

double SdlFramework::Seconds(Clock::time_point at) const { return std::chrono::duration<double>(at - start).count(); }

HRESULT SdlFramework::MainLoop()
{
    if (presenter == nullptr) {
        return Fail(kFail, "there is no device to run the main loop on");
    }
    lastFrame = Clock::now();
    while (true) {
        if (QuitSignalled()) {
            PostQuit(0);
        }
        if (hosted) {
            bool resized = false;
            if (!host.Poll(&resized)) {
                PostQuit(0);
            } else if (resized) {
                // SDL does not follow a foreign window's size by itself: tell it, so
                // that the renderer's output and viewport take the new size.
                SDL_SetWindowSize(window, host.Width(), host.Height());
                redrawRequested = true;
            }
        }
        SDL_Event event;
        while (!quitPosted && SDL_PollEvent(&event) != 0) {
            HandleEvent(event);
        }
        if (quitPosted) {
            break;
        }
        if (minimised) {
            // Nothing is drawn while the window is minimised.
            SDL_WaitEventTimeout(nullptr, 50);
            presentedLastFrame = false;
            continue;
        }
        const Clock::time_point now = Clock::now();
        const double time = Seconds(now);
        const float elapsed = std::chrono::duration<float>(now - lastFrame).count();
        lastFrame = now;
        waitedSeconds = 0.0;
        if (frameMove != nullptr) {
            inFrameMove = true;
            frameMove(*presenter, time, elapsed, frameMoveContext);
            inFrameMove = false;
        }
        const double moveSeconds = std::chrono::duration<double>(Clock::now() - now).count() - waitedSeconds;
        double drawSeconds = 0.0;
        double presentSeconds = 0.0;
        bool composed = false;
        bool whole = false;
        if (frameRender != nullptr) {
            const Clock::time_point renderStart = Clock::now();
            const double waitedBefore = waitedSeconds;
            composed = frameRender(*presenter, time, elapsed, frameRenderContext);
            if (composed) {
                const double drawing =
                    std::chrono::duration<double>(Clock::now() - renderStart).count() - (waitedSeconds - waitedBefore);
                renderSeconds = renderSeconds * 0.8 + std::max(0.0, drawing) * 0.2;
                drawSeconds = drawing;
            }
        }
        if (composed) {
            const Clock::time_point presentStart = Clock::now();
            presenter->Present();
            whole = presenter->PresentedWhole();
            lastPresent = Clock::now();
            presentSeconds = std::chrono::duration<double>(lastPresent - presentStart).count();
            redrawRequested = false;
        }
        RenderOutputs();
        if (coverOthers && now - lastDisplayCheck > std::chrono::seconds(1)) {
            // Not every system says when a monitor changed size: look once a second.
            lastDisplayCheck = now;
            FollowDisplayChanges();
        }
        presentedLastFrame = composed;
        if (frameRecords.size() < frameRecordLimit) {
            const double busy = std::chrono::duration<double>(Clock::now() - now).count() - waitedSeconds;
            const auto ms = [](double seconds) {
                return static_cast<float>(std::max(0.0, seconds) * 1000.0);
            };
            frameRecords.push_back(
                FrameRecord{ms(busy), ms(moveSeconds), ms(drawSeconds), ms(presentSeconds), composed, whole});
        }
    }
    return kOk;
}

void SdlFramework::PostQuit(int code)
{
    if (!quitPosted) {
        quitPosted = true;
        quitCode = code;
    }
}

void SdlFramework::WaitForMessage(int milliseconds)
{
    if (milliseconds <= 0 || !initialised) {
        return;
    }
    // The wait after the update leaves room for the drawing, the one after the
    // drawing only a margin.
    const double reserve = (inFrameMove ? renderSeconds : 0.0) + 0.002;
    const double sinceLastPresent = std::chrono::duration<double>(Clock::now() - lastPresent).count();
    const double limit = PacedWaitSeconds(milliseconds / 1000.0, vsync ? refreshSeconds : 0.0, presentedLastFrame,
                                          sinceLastPresent, reserve);
    // Whole milliseconds, rounded down: a wait must not end after its limit.
    const int waitMilliseconds = static_cast<int>(limit * 1000.0 + 1e-6);
    if (waitMilliseconds <= 0) {
        return;
    }
    const Clock::time_point before = Clock::now();
    SDL_WaitEventTimeout(nullptr, waitMilliseconds);
    waitedSeconds += std::chrono::duration<double>(Clock::now() - before).count();
}

void SdlFramework::Shutdown(int code)
{
    ReleaseOutputs();
    coverOthers = false;
    ReleaseDevice();
    if (window != nullptr) {
        // Destroying the window gives the display its own mode back; where SDL
        // could not (see SavePrimaryMode), the mode kept at the change does.
        SDL_DestroyWindow(window);
        window = nullptr;
        if (!RestorePrimaryMode(savedMode)) {
            WriteDiagnosticF("kanvo: cannot give the primary monitor its mode back\n");
        }
    }
    savedMode = SavedMode{};
    fullScreen = false;
    host.Close();
    exitCode = code;
}

void SdlFramework::DisplayErrorMessage(HRESULT code, const std::string& detail)
{
    // The detail often names a file, and carries what the file held: made
    // printable here, where it leaves the program.
    std::string text = detail.empty() ? std::string(ResultText(code)) : PrintableText(detail);
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(code));
    text += std::string(" (") + ResultText(code) + ", " + number + ")";
    WriteDiagnosticF("kanvo: %s\n", text.c_str());
    if (messageBoxes && !hosted && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        // The box must be seen and answered: not behind a full-screen window nor
        // under a window kept above the others, and not while another program's
        // window is held unusable.
        LeaveFullScreen();
        HideOutputs();
        GiveOwnerBack();
        if (window != nullptr) {
            SDL_HideWindow(window);
        }
        // The box blocks until it is answered; a signal must still end the process
        // (and a signal already received means nobody is there to answer).
        RestoreDefaultQuitSignals();
        if (QuitSignalled()) {
            exitCode = kExitCodeFailure;
            return;
        }
        // Centred on the screen (the window is hidden by now), in lines of a
        // readable length.
        [[maybe_unused]] const BoxShowing showing;
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kanvo", WrappedText(text, 72).c_str(), nullptr) != 0) {
            WriteDiagnosticF("kanvo: cannot show a message box: %s\n", SDL_GetError());
        }
    }
    exitCode = kExitCodeFailure;
}

void SdlFramework::ToBackBuffer(int* x, int* y) const
{
    if (window == nullptr) {
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    *x = WindowToBackBuffer(*x, width, backBuffer.width);
    *y = WindowToBackBuffer(*y, height, backBuffer.height);
}

void SdlFramework::EnableWindow(WindowHandle foreign, bool enable)
{
    if (enable) {
        owner.Unblock();
    } else if (!owner.Block(foreign, GetWindow())) {
        WriteDiagnosticF("kanvo: the window 0x%llx cannot be made unusable during the run; running without it\n",
                         static_cast<unsigned long long>(foreign));
    }
}

void SdlFramework::GiveOwnerBack()
{
    if (owner.Owner() == 0) {
        return;
    }
    owner.Unblock();
    X11Owner::DropAbove(GetWindow());
}

void SdlFramework::SetWindowMinimumSize(int width, int height)
{
    if (window != nullptr && !hosted && width > 0 && height > 0) {
        SDL_SetWindowMinimumSize(window, width, height);
    }
}

void SdlFramework::KeepWindowOnTop(WindowHandle ownerWindow)
{
    // Only over a window that the run holds: one that could not be held (gone,
    // or our own) is no owner to stay above.
    if (window == nullptr || hosted || owner.Owner() == 0 || owner.Owner() != ownerWindow) {
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
#ifdef _WIN32
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WINDOWS) {
        X11Owner::KeepAbove(reinterpret_cast<std::uintptr_t>(info.info.win.window), ownerWindow);
    }
#else
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        X11Owner::KeepAbove(static_cast<std::uint64_t>(info.info.x11.window), ownerWindow);
    }
#endif
    SDL_RaiseWindow(window);
}

WindowHandle SdlFramework::GetWindow() const
{
    if (hosted) {
        return host.Child();
    }
    if (window == nullptr) {
        return 0;
    }
    return SystemHandle(window);
}

Presenter* SdlFramework::GetDevice() { return presenter.get(); }

DisplaySize SdlFramework::GetDesktopSize() { return PrimaryDisplaySize(); }

std::vector<DisplayMode> SdlFramework::GetDisplayModes()
{
    std::vector<DisplayMode> modes;
    // Asked before Init too (the settings dialog is made with the run mode).
    DisplaySize unused;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && !QueryDisplaySize(&unused)) {
        return modes;
    }
    const int primary = PrimaryDisplay();
    const int count = SDL_GetNumDisplayModes(primary);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(primary, i, &mode) == 0) {
            modes.push_back(DisplayMode{mode.w, mode.h, mode.refresh_rate, mode.format});
        }
    }
    return SortedDisplayModes(std::move(modes));
}

// Asked before Init (the run mode is chosen first), on a connection of its own.
WindowHandle SdlFramework::GetForegroundWindow() { return X11Host::ActiveWindow(); }

HRESULT SdlFramework::BeginScene() { return presenter != nullptr ? kOk : Fail(kFail, "there is no device"); }

HRESULT SdlFramework::EndScene() { return presenter != nullptr ? kOk : Fail(kFail, "there is no device"); }

}  // namespace kanvo
