/*
 * Runs a picture scene as a screen saver in one of three modes: configuration window, full screen
 * or preview. CSaverShell::Run installs the callbacks, has the mode make its window and device,
 * starts the scene and stays in the framework's main loop until it ends. The free functions named
 * Thunk turn the framework's plain callbacks into calls on the shell. OnFrameMove paces the scene
 * and leaves the number of updates it ran, which OnFrameRender reads to decide whether there is
 * anything to draw. Input sets a flag that cuts the wait short and has a visible dialog drawn
 * again. The configuration and full-screen modes add a settings dialog through DialogHost, and
 * full screen also keeps one scene for each further monitor.
 */
#include "shell/saver_shell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "core/printable_text.h"
#include "os/diagnostics.h"
#include "os/process_id.h"
#include "os/ticks.h"

namespace kanvo {

namespace {

// The context has to be the CSaverShell pointer that InstallCallbacks handed over, because a cast
// from void* is not checked.
HRESULT DeviceCreatedThunk(Presenter& device, const BackBufferDesc& desc, void* context)
{
    return static_cast<CSaverShell*>(context)->OnDeviceCreated(device, desc);
}
HRESULT DeviceResetThunk(Presenter& device, const BackBufferDesc& desc, void* context)
{
    return static_cast<CSaverShell*>(context)->OnDeviceReset(device, desc);
}
void DeviceLostThunk(void* context) { static_cast<CSaverShell*>(context)->OnDeviceLost(); }
void DeviceDestroyedThunk(void* context) { static_cast<CSaverShell*>(context)->OnDeviceDestroyed(); }
std::intptr_t MessageThunk(WindowHandle window, const WindowMessage& message, bool* stop, void* context)
{
    auto* shell = static_cast<CSaverShell*>(context);
    // Noted before the message is handled, and for messages of any kind, so the next OnFrameMove
    // does not wait and a visible dialog is drawn again.
    shell->NoteInput();
    return shell->OnMessage(window, message, stop);
}
void KeyboardThunk(int key, bool keyDown, bool altDown, void* context)
{
    auto* shell = static_cast<CSaverShell*>(context);
    // Key releases count as input too, even though the full-screen shell acts on presses alone.
    shell->NoteInput();
    shell->OnKeyboard(key, keyDown, altDown);
}
// The result tells the framework whether a frame was composed in this pass.
bool FrameRenderThunk(Presenter& device, double time, float elapsed, void* context)
{
    return static_cast<CSaverShell*>(context)->OnFrameRender(device, time, elapsed);
}
void FrameMoveThunk(Presenter& device, double time, float elapsed, void* context)
{
    static_cast<CSaverShell*>(context)->OnFrameMove(device, time, elapsed);
}
bool DeviceAcceptableThunk(const BackBufferDesc& desc, void* context)
{
    return static_cast<CSaverShell*>(context)->IsDeviceAcceptable(desc);
}
bool ModifyDeviceSettingsThunk(DeviceSettings& settings, void* context)
{
    return static_cast<CSaverShell*>(context)->ModifyDeviceSettings(settings);
}

// A failing code of the framework raised with the framework's own words for it.
void Raise(Framework& framework, HRESULT hr, const char* step)
{
    if (Failed(hr)) {
        // The framework's own text wins; the step's name with the code's text stands in when there
        // is none.
        const std::string problem = framework.LastProblem();
        throw ResultError(hr, problem.empty() ? std::string(step) + ": " + ResultText(hr) : problem);
    }
}

// A wait of `seconds` in whole milliseconds, rounded up: a wait that ends a
// fraction of a millisecond early would only come round again at once.
int WaitMilliseconds(double seconds)
{
    // Written as a negated comparison so that a NaN gives no wait as well.
    if (!(seconds > 0.0)) {
        return 0;
    }
    // The cap of one second keeps the cast within an int, and a longer wait simply comes round
    // again. The small subtraction keeps rounding noise from adding a millisecond: 0.004 s gives
    // 4, 1/60 s gives 17 and 5 s gives 1000.
    return static_cast<int>(std::ceil(std::min(seconds, 1.0) * 1000.0 - 1e-6));
}

// A failed frame: "ERROR:", the description and CR LF to the diagnostics (the
// debugger output on Windows), and the run goes on.
void LogFrameError(const char* description) { WriteDiagnostic("ERROR:" + PrintableText(description) + "\r\n"); }

// The part of the frame to draw: the scene's damage where the device keeps the
// frame last shown, else (nullopt) all of it.
std::optional<std::vector<Rect>> AreaToDraw(Presenter& device, const CSaverSceneBase& scene)
{
    // Without the last frame still on the device, the pixels outside the damage would have no
    // defined content, so the whole frame has to be drawn.
    if (!device.KeepsFrame()) return std::nullopt;
    return scene.FrameDamage(device.Viewport());
}

// Draws only inside `area` (when there is one): the clear and every draw of the
// frame are clipped to it.
void BeginArea(Presenter& device, const std::optional<std::vector<Rect>>& area)
{
    if (area) device.SetClipRects(*area);
}

// The frame drawn: the clip lifted and only `area` presented.
void EndArea(Presenter& device, const std::optional<std::vector<Rect>>& area)
{
    if (!area) return;
    // The clip would otherwise stay on the device and cut off a later frame that is drawn whole.
    device.SetClip(nullptr);
    device.PresentOnly(*area);
}

// A frame that failed: the clip lifted, if that still can be.
void DropArea(Presenter& device, const std::optional<std::vector<Rect>>& area)
{
    if (!area) return;
    // This runs after a frame has already failed. A second ResultError leaving here would pass
    // through the render callback and end the run over one lost frame.
    try {
        device.SetClip(nullptr);
    } catch (const ResultError&) {
        // The next frame is drawn whole, clip and all.
    }
}

// The modes create their devices through here, so each attempt passes the shell's own acceptance
// and settings hooks, including the one that turns vsync on.
HRESULT CreateWithSettings(Framework& framework, CSaverShell& shell, const DeviceSettings& settings)
{
    return framework.CreateDevice(settings, DeviceAcceptableThunk, ModifyDeviceSettingsThunk, &shell);
}

// The dialog's events go to the hosting shell's OnGUIEvent.
void GuiEventThunk(int event, int id, Control* control, void* context)
{
    // The call is virtual, so the mode's own button handling runs. The control travels on as a
    // void pointer and is cast back to Control there.
    static_cast<CSaverShell*>(context)->OnGUIEvent(event, id, control);
}

// A button outside the three known ones becomes kNone, so the event still goes through but names
// no button.
MouseButton ToMouseButton(int button)
{
    switch (button) {
        case kButtonLeft:
            return MouseButton::kLeft;
        case kButtonMiddle:
            return MouseButton::kMiddle;
        case kButtonRight:
            return MouseButton::kRight;
        default:
            return MouseButton::kNone;
    }
}

}  // namespace

// When the result is false nothing has been written to the event, so a caller must not read it
// then.
bool ToInputEvent(const WindowMessage& message, InputEvent* event)
{
    switch (message.kind) {
        case MessageKind::kMouseMove:
            event->kind = InputKind::kMouseMove;
            break;
        case MessageKind::kButtonDown:
            event->kind = InputKind::kButtonDown;
            break;
        case MessageKind::kButtonUp:
            event->kind = InputKind::kButtonUp;
            break;
        case MessageKind::kWheel:
            event->kind = InputKind::kWheel;
            break;
        default:
            return false;
    }
    event->x = message.x;
    event->y = message.y;
    // Only presses and releases carry a button; a move or a wheel turn reports kNone whatever the
    // message holds.
    event->button = event->kind == InputKind::kButtonDown || event->kind == InputKind::kButtonUp
        ? ToMouseButton(message.button)
        : MouseButton::kNone;
    event->wheel = event->kind == InputKind::kWheel ? message.wheel : 0;
    return true;
}

// Walks the modes once and keeps the best so far. For a wanted 800 x 600, 640 x 480 is 160 + 120 =
// 280 away and 1024 x 600 is 224 + 0 = 224 away, so 1024 x 600 wins.
DisplaySize ClosestModeSize(const std::vector<DisplayMode>& modes, DisplaySize desktop, DisplaySize wanted)
{
    if (modes.empty()) {
        // Both desktop sides must be positive to count as known; one zero side is enough to fall
        // back to the wanted size.
        return desktop.width > 0 && desktop.height > 0 ? desktop : wanted;
    }
    const auto distance = [&](const DisplayMode& mode) {
        // Widened before the subtraction so that extreme sizes cannot overflow an int.
        return std::llabs(static_cast<long long>(mode.width) - wanted.width) +
            std::llabs(static_cast<long long>(mode.height) - wanted.height);
    };
    const DisplayMode* best = &modes.front();
    for (const DisplayMode& mode : modes) {
        const long long area = static_cast<long long>(mode.width) * mode.height;
        const long long bestArea = static_cast<long long>(best->width) * best->height;
        // The area decides between equal distances: 700 x 600 and 900 x 600 are both 100 away from
        // 800 x 600, and 900 x 600 is taken. Modes equal in both respects leave the earlier one in
        // place.
        if (distance(mode) < distance(*best) || (distance(mode) == distance(*best) && area > bestArea)) {
            best = &mode;
        }
    }
    return DisplaySize{best->width, best->height};
}

// ---------------------------------------------------------------- DialogHost

DialogHost::DialogHost(Framework& framework, FontLocator fonts)
    : manager(fonts ? std::make_unique<DialogResourceManager>(std::move(fonts))
                    : std::make_unique<DialogResourceManager>()),
      dialog(CreateConfigDialog(framework.GetDisplayModes()))
{
}

// The dialog was built with a raw pointer to the manager, so it must be gone before the manager
// is.
DialogHost::~DialogHost()
{
    dialog.reset();
    manager.reset();
}

// The callback is set whether or not the build succeeded; `usable` then records the outcome and
// decides whether the dialog is drawn and gets input.
void DialogHost::Build(CSettings& settings, GuiCallback callback, void* context)
{
    const HRESULT built = dialog->Build(&settings, manager.get());
    dialog->GetDialog().SetCallback(callback, context);
    usable = Succeeded(built);
    // `reported` stays set for the life of the host, so a later failing Build adds no second
    // message.
    if (!usable && !reported) {
        // The animation runs on; only the dialog is lost.
        reported = true;
        WriteDiagnosticF("kanvo: the settings dialog cannot be shown: %s\n",
                         manager->FontError().empty() ? ResultText(built)
                                                      : PrintableText(manager->FontError()).c_str());
    }
}

// The result is not looked at, so `usable` keeps what the last Build decided.
void DialogHost::Rebuild(CSettings& settings) { dialog->Build(&settings, manager.get()); }

void DialogHost::Message(const WindowMessage& message, bool toDialog)
{
    InputEvent event;
    if (!ToInputEvent(message, &event)) {
        return;
    }
    // The manager gets the event even while the dialog is hidden or unusable; `toDialog` holds
    // back the dialog's share alone.
    manager->MsgProc(event);
    if (toDialog && usable) {
        dialog->GetDialog().MsgProc(event);
    }
}

// Tells three cases apart: no font file, a font that failed in another way, and a dialog that
// failed although the font did not. The missing file has its own text, so it is tested ahead of
// the general Failed.
std::string DialogUnusableText(HRESULT fontResult)
{
    if (fontResult == kFileNotFound) {
        return "The settings cannot be shown: no Japanese font is installed. Esc closes this window.";
    }
    if (Failed(fontResult)) {
        return "The settings cannot be shown: the Japanese font cannot be read. Esc closes this window.";
    }
    return "The settings cannot be shown. Esc closes this window.";
}

// Lays the text out, centres it and draws a panel with the text on it in a single call. It leaves
// early, drawing nothing, when there is no font or no atlas texture.
void DialogHost::DrawUnusableNotice(Presenter& device)
{
    const ViewportSize view = device.Viewport();
    // A negative index means the font has not been added yet. Its height is fixed by the viewport
    // of that first draw and later sizes do not change it: 600 lines give 15, 1080 would give 27
    // and are held to 24, 400 would give 10 and are raised to 12.
    if (noticeFont < 0) {
        noticeHeight = std::clamp(view.height / 40, 12, 24);
        noticeFont = manager->AddFont(kAnyFontFamily, noticeHeight, kConfigDialogFontWeight);
    }
    Font* font = manager->GetFont(noticeFont);
    if (font == nullptr) {
        return;
    }
    const TextRun run = font->Layout(DialogUnusableText(manager->FontResult()));
    const int padding = std::max(4, noticeHeight / 2);
    // Keeps the panel inside the frame; the text itself is not shortened. In a view 800 wide with
    // a height of 15 the padding is 7, so a 500 wide line starts at 150 and its panel runs from
    // 143 to 657.
    const int width = std::min(run.width, view.width - 2 * padding);
    const int left = std::max(padding, (view.width - width) / 2);
    const int top = (view.height - font->LineHeight()) / 2;
    const PresenterTexture* texture = manager->AtlasTexture(device);  // after the layout: its glyphs are in
    if (texture == nullptr) {
        return;
    }
    DrawList& list = manager->Vertices();
    // The panel takes its colour through the atlas's white spot, so it can share one texture and
    // one draw call with the glyphs.
    list.Reset(manager->Atlas().WhiteU(), manager->Atlas().WhiteV());
    // Added ahead of the text, since triangles later in the list are drawn over earlier ones.
    list.FillRect(Rect{left - padding, top - padding, left + width + padding, top + font->LineHeight() + padding},
                  0xC0000000u);
    list.Text(run, left, top, 0xFFFFFFFFu);
    // Within the frame's clip, if it has one: the line is the same every frame,
    // so the part outside the area drawn again is already on the screen.
    device.DrawTriangles(list.Vertices().data(), static_cast<int>(list.Vertices().size()), texture);
}

// ---------------------------------------------------------------- CSaverShell

CSaverShell::CSaverShell(Framework& framework, const SceneFactory& createScene)
    : framework(framework), scene(createScene())
{
    // Turning a null scene into an exception here lets the rest of the shell use the scene without
    // checking it.
    if (scene == nullptr) {
        throw ResultError(kOutOfMemory, "the scene could not be created");
    }
}

CSaverShell::~CSaverShell()
{
    // The framework outlives the shell and holds its address as the callback context, so the
    // callbacks are taken back before the scene they would reach is deleted.
    framework.SetCallbackDeviceCreated(nullptr, nullptr);
    framework.SetCallbackDeviceReset(nullptr, nullptr);
    framework.SetCallbackDeviceLost(nullptr, nullptr);
    framework.SetCallbackDeviceDestroyed(nullptr, nullptr);
    framework.SetCallbackMsgProc(nullptr, nullptr);
    framework.SetCallbackKeyboard(nullptr, nullptr);
    framework.SetCallbackFrameRender(nullptr, nullptr);
    framework.SetCallbackFrameMove(nullptr, nullptr);
    scene.reset();
}

void CSaverShell::Report(HRESULT code, const std::string& what)
{
    // A framework that has set an exit code has reported already.
    if (framework.GetExitCode() == 0) {
        framework.DisplayErrorMessage(code, what);
    }
}

// Failures below arrive here as exceptions, whether thrown by Raise or by a callback. After one,
// neither OnStop nor Shutdown runs, so whatever must be undone in any case belongs in a
// destructor, as CConfigShell does with its parent window.
int CSaverShell::Run()
{
    try {
        // Done ahead of InitFramework so that the device callbacks are in place when the device is
        // made.
        InstallCallbacks();
        Raise(framework, InitFramework(), "starting the window system");
        // The scene's start comes after the window and device here; the full-screen mode has done
        // the work by then and just hands over the result.
        const HRESULT started = OnStart();
        if (Failed(started)) {
            throw ResultError(started, std::string("the scene could not start: ") + ResultText(started));
        }
        Raise(framework, framework.MainLoop(), "the main loop");
        OnStop();
        framework.Shutdown(0);
        return framework.GetExitCode();
    } catch (const ResultError& error) {
        // The typed errors keep their own code; the last handler has nothing but a text and
        // reports kFail.
        Report(error.code(), error.what());
    } catch (const ArrayError& error) {
        Report(error.code(), error.what());
    } catch (const std::bad_alloc&) {
        Report(kOutOfMemory, "out of memory");
    } catch (const std::exception& error) {
        Report(kFail, error.what());
    }
    return framework.GetExitCode();
}

// Runs between BeginScene and the scene's Render. A failing code from an override drops the frame
// but not the run.
HRESULT CSaverShell::OnPreRender(Presenter&, double, float) { return kOk; }

HRESULT CSaverShell::OnPostRender(Presenter&, double, float) { return kOk; }

// `this` is converted to void* as a CSaverShell pointer, which is the type the thunks cast it back
// to.
void CSaverShell::InstallCallbacks()
{
    framework.SetCallbackDeviceCreated(DeviceCreatedThunk, this);
    framework.SetCallbackDeviceReset(DeviceResetThunk, this);
    framework.SetCallbackDeviceLost(DeviceLostThunk, this);
    framework.SetCallbackDeviceDestroyed(DeviceDestroyedThunk, this);
    framework.SetCallbackMsgProc(MessageThunk, this);
    framework.SetCallbackKeyboard(KeyboardThunk, this);
    framework.SetCallbackFrameRender(FrameRenderThunk, this);
    framework.SetCallbackFrameMove(FrameMoveThunk, this);
}

HRESULT CSaverShell::InitFramework()
{
    HRESULT hr = framework.Init(true, true);
    if (Failed(hr)) {
        return hr;
    }
    // Hides the cursor, which is the first argument. The configuration mode shows it again in its
    // CreateDevice, which is called after this.
    framework.SetCursorSettings(false, true);
    hr = CreateMainWindow();
    if (Failed(hr)) {
        return hr;
    }
    return CreateDevice();
}

HRESULT CSaverShell::OnStart() { return scene->Initialize(); }

void CSaverShell::OnStop() { scene->Shutdown(); }

bool CSaverShell::IsDeviceAcceptable(const BackBufferDesc&) { return true; }

bool CSaverShell::ModifyDeviceSettings(DeviceSettings& settings)
{
    // Frames are shown at the display's refresh, never torn.
    settings.vsync = true;
    return true;
}

HRESULT CSaverShell::OnDeviceCreated(Presenter&, const BackBufferDesc&) { return kOk; }

// A failure leaves as a ResultError that names the step, not as a return code.
HRESULT CSaverShell::OnDeviceReset(Presenter& device, const BackBufferDesc&)
{
    ThrowIfFailed(scene->CreateDeviceObjects(device), "creating the scene's device objects");
    return kOk;
}

void CSaverShell::OnFrameMove(Presenter& device, double time, float elapsed)
{
    // The scene moves at 60 updates a second of the framework's clock, however
    // often the loop comes round: until the next update is due nothing changes but
    // through a message, so the loop waits for one.  Input just handled is drawn
    // at once.
    if (!inputSinceLastFrame) {
        const int wait = WaitMilliseconds(updateClock.SecondsUntilNext(framework.Now()));
        if (wait > 0) {
            framework.WaitForMessage(wait);
        }
    }
    // The clock is read again because the wait has used up time. A message may have ended the wait
    // early, in which case nothing is due and the count is 0.
    updatesThisFrame = updateClock.Due(framework.Now());
    // When the loop has fallen behind, several updates run in one pass, so the scene catches up
    // instead of slowing down. They share the same time and elapsed values.
    for (int update = 0; update < updatesThisFrame; ++update) {
        scene->OnFrameMove(device, time, elapsed);
        // Inside the loop, so other scenes take exactly as many steps as this one.
        OnUpdateOthers(time, elapsed);
    }
}

bool CSaverShell::OnFrameRender(Presenter& device, double time, float elapsed)
{
    // Only an update changes the scene's frame.  A visible dialog is drawn again
    // after input (a control may have changed); a dialog shown or hidden since the
    // last frame needs the frame drawn with or without it.
    const bool dialogVisible = IsDialogVisible();
    // True when the dialog appeared or went away since the last composed frame, or when it is
    // visible and input arrived. Input under a hidden dialog forces no drawing.
    const bool dialogChanged = dialogVisible != dialogInLastFrame || (dialogVisible && inputSinceLastFrame);
    bool composed = false;
    // Held in a local because two decisions need the same answer: whether to draw, and whether to
    // draw the whole frame.
    const bool redraw = framework.RedrawRequested();
    // HasNewFrame is not asked unless an update ran in this pass, since nothing else gives the
    // scene a new frame.
    if ((updatesThisFrame > 0 && scene->HasNewFrame()) || redraw || dialogChanged) {
        // Where only some canvas pixels (or the bar) changed and the device keeps
        // the last frame, only their screen area is drawn again and presented; a
        // visible dialog, an expose or a resize take the whole frame.
        const std::optional<std::vector<Rect>> area =
            redraw || dialogVisible || dialogChanged ? std::nullopt : AreaToDraw(device, *scene);
        try {
            BeginArea(device, area);
            // A scene with no clear flags is drawn straight over what the device holds.
            if (scene->GetClearFlags() != 0) {
                device.Clear(scene->GetClearColor());
            }
            ThrowIfFailed(framework.BeginScene(), "BeginScene");
            ThrowIfFailed(OnPreRender(device, time, elapsed), "OnPreRender");
            scene->Render(device, time, elapsed);
            ThrowIfFailed(OnPostRender(device, time, elapsed), "OnPostRender");
            ThrowIfFailed(framework.EndScene(), "EndScene");
            EndArea(device, area);
            // Reached only when every step, presenting included, went through. The dialog state is
            // stored here too, so a dialog whose first frame failed still differs from the stored
            // state and is tried again on the next pass.
            composed = true;
            dialogInLastFrame = dialogVisible;
        } catch (const ResultError& error) {
            // ResultError and ArrayError cost one frame; any other exception passes on to Run and
            // ends the run.
            LogFrameError(error.what());
        } catch (const ArrayError& error) {
            LogFrameError(error.what());
        }
        if (!composed) {
            // Whatever the scene drew is not shown: the next frame draws it again.
            DropArea(device, area);
            scene->FrameNotShown();
        }
    }
    // Cleared even when nothing was drawn, or else OnFrameMove would go on skipping its wait and
    // the loop would spin.
    inputSinceLastFrame = false;
    return composed;
}

// The preview mode keeps this and the empty OnKeyboard, so mouse and keys do not end it.
std::intptr_t CSaverShell::OnMessage(WindowHandle, const WindowMessage&, bool*) { return 0; }

void CSaverShell::OnKeyboard(int, bool, bool) {}

void CSaverShell::OnGUIEvent(int, int, void*) {}

void CSaverShell::OnDeviceLost() { scene->ReleaseDeviceObjects(); }

// The same release as for a lost device. A device that is lost and then destroyed brings it twice
// with no creation in between, so a scene must bear that.
void CSaverShell::OnDeviceDestroyed() { scene->ReleaseDeviceObjects(); }

// ---------------------------------------------------------------- DialogHostingShell

DialogHostingShell::DialogHostingShell(Framework& framework, const SceneFactory& createScene, FontLocator fonts)
    : CSaverShell(framework, createScene), host(framework, std::move(fonts))
{
}

HRESULT DialogHostingShell::OnDeviceCreated(Presenter& device, const BackBufferDesc& desc)
{
    host.Manager().OnCreateDevice(&device);
    return CSaverShell::OnDeviceCreated(device, desc);
}

HRESULT DialogHostingShell::OnDeviceReset(Presenter& device, const BackBufferDesc& desc)
{
    // The manager comes back before the scene and, in OnDeviceLost and OnDeviceDestroyed, goes
    // after it: the way down mirrors the way up.
    host.Manager().OnResetDevice();
    return CSaverShell::OnDeviceReset(device, desc);
}

void DialogHostingShell::OnDeviceLost()
{
    CSaverShell::OnDeviceLost();
    host.Manager().OnLostDevice();
}

void DialogHostingShell::OnDeviceDestroyed()
{
    CSaverShell::OnDeviceDestroyed();
    host.Manager().OnDestroyDevice();
}

// Comes after the scene's Render, which puts the dialog on top. Visibility is the mode's own
// answer: usable is enough in the configuration window, while full screen also wants the dialog
// shown.
HRESULT DialogHostingShell::OnPostRender(Presenter& device, double, float)
{
    return IsDialogVisible() ? host.GetDialog().Render(device) : kOk;
}

// ---------------------------------------------------------------- CConfigShell

CConfigShell::CConfigShell(Framework& framework, const SceneFactory& createScene, WindowHandle parent,
                           FontLocator fonts)
    : DialogHostingShell(framework, createScene, std::move(fonts)), parent(parent)
{
    scene->SetRunMode(kRunModeConfiguration);
}

CConfigShell::~CConfigShell() { GiveParentBack(); }

// Called from both OnStop and the destructor; the flag makes the second call do nothing, and keeps
// a parent that was not disabled here from being touched.
void CConfigShell::GiveParentBack()
{
    if (parentDisabled) {
        parentDisabled = false;
        framework.EnableWindow(parent, true);
    }
}

HRESULT CConfigShell::OnStart()
{
    // The parent is disabled only once the scene has started, so a failed start leaves it as it
    // was.
    const HRESULT started = CSaverShell::OnStart();
    if (Failed(started)) {
        return started;
    }
    if (parent != 0) {
        framework.EnableWindow(parent, false);
        parentDisabled = true;
        framework.KeepWindowOnTop(parent);
    }
    // An unusable dialog is no failure of the start: the run goes on and OnPostRender draws the
    // notice in its place.
    host.Build(scene->GetSettings(), GuiEventThunk, this);
    return kOk;
}

HRESULT CConfigShell::OnPostRender(Presenter& device, double time, float elapsed)
{
    if (!host.Usable()) {
        host.DrawUnusableNotice(device);
        return kOk;
    }
    return DialogHostingShell::OnPostRender(device, time, elapsed);
}

void CConfigShell::OnStop()
{
    CSaverShell::OnStop();
    GiveParentBack();
}

std::intptr_t CConfigShell::OnMessage(WindowHandle, const WindowMessage& message, bool*)
{
    // The dialog is visible here for as long as it is usable, so mouse input needs no test of its
    // own.
    host.Message(message, true);
    return 0;
}

void CConfigShell::OnGUIEvent(int event, int controlId, void* control)
{
    CSettings& settings = scene->GetSettings();
    // The dialog handles the event before the buttons are acted on, so whatever it changes in the
    // settings is there when OK saves them.
    host.ConfigDialog().OnGUIEvent(event, controlId, static_cast<Control*>(control));
    if (event != kEventButtonClicked) {
        return;
    }
    switch (controlId) {
        case IDC_OK:
            settings.Save();
            // Asks the loop to end; the parent window is given back later, in OnStop.
            framework.PostQuit(0);
            break;
        case IDC_CANCEL:
            framework.PostQuit(0);
            break;
        case IDC_RESET:
            // The defaults go into the settings first, because the rebuilt controls take their
            // values from there. Nothing is saved until OK.
            settings.SetDefaults();
            host.Rebuild(settings);
            break;
        default:
            break;
    }
}

HRESULT CConfigShell::CreateMainWindow() { return framework.CreateMainWindow(scene->GetAppName()); }

HRESULT CConfigShell::CreateDevice()
{
    framework.SetCursorSettings(true, true);
    const DisplaySize desktop = framework.GetDesktopSize();
    DeviceSettings settings;
    // Strictly larger both ways: 1366 x 768 gets a window, while 800 x 600 and 1280 x 600 go full
    // screen.
    settings.windowed = desktop.width > kConfigWidth && desktop.height > kConfigHeight;
    settings.width = kConfigWidth;
    settings.height = kConfigHeight;
    if (!settings.windowed) {
        // A display no larger than the window: full screen at the mode closest to
        // the window's size (a 1024 x 600 or 640 x 480 panel has no 800 x 600) ...
        const DisplaySize closest =
            ClosestModeSize(framework.GetDisplayModes(), desktop, DisplaySize{kConfigWidth, kConfigHeight});
        settings.width = closest.width;
        settings.height = closest.height;
        // Returns without setting a minimum size, which matters for a window alone.
        if (Succeeded(CreateWithSettings(framework, *this, settings))) {
            return kOk;
        }
        // ... and where no mode can be set, a window as large as the display.
        settings.windowed = true;
        // Each side falls back by itself, so an unknown desktop size still gives a window of 800 x
        // 600.
        settings.width = desktop.width > 0 ? desktop.width : kConfigWidth;
        settings.height = desktop.height > 0 ? desktop.height : kConfigHeight;
    }
    const HRESULT created = CreateWithSettings(framework, *this, settings);
    // Adding the left edge to the right one repeats the left margin on the far side, and likewise
    // for top and bottom: edges at 20 and 620 ask for 640.
    if (Succeeded(created)) {
        // Never smaller than the dialog with its margin: OK, Cancel and Reset stay
        // within reach.
        framework.SetWindowMinimumSize(kConfigDialogBounds.right + kConfigDialogBounds.left,
                                       kConfigDialogBounds.bottom + kConfigDialogBounds.top);
    }
    return created;
}

// ---------------------------------------------------------------- CFullScreenShell

CFullScreenShell::CFullScreenShell(Framework& framework, const SceneFactory& createScene, std::uint32_t (*tickSource)(),
                                   FontLocator fonts)
    : DialogHostingShell(framework, createScene, std::move(fonts)),
      tickSource(tickSource != nullptr ? tickSource : &TickCount), sceneFactory(createScene)
{
    scene->SetRunMode(kRunModeFullScreen);
}

CFullScreenShell::~CFullScreenShell()
{
    // The output callbacks carry this object's address and reach into `monitors`, so they are
    // taken back before the map is emptied.
    framework.SetOutputCallbacks(OutputCallbacks{});
    monitors.clear();
}

// The first reset of an output makes its scene; later ones find it in the map and just make its
// device objects again, so the painting carries on.
HRESULT CFullScreenShell::OnOutputReset(OutputId output, Presenter& device)
{
    MonitorScene& monitor = monitors[output];
    if (monitor.scene == nullptr) {
        monitor.scene = sceneFactory ? sceneFactory() : nullptr;
        if (monitor.scene == nullptr) {
            // The lookup above has already added an entry. It is taken out again because the other
            // methods use an entry's scene without a null check.
            monitors.erase(output);
            return kOutOfMemory;
        }
        monitor.scene->SetRunMode(kRunModeFullScreen);
    }
    // Stays null unless the device objects were made, which keeps OnUpdateOthers and
    // OnOutputRender away from a half-ready scene.
    monitor.device = nullptr;
    const HRESULT made = monitor.scene->CreateDeviceObjects(device);
    if (Succeeded(made)) {
        monitor.device = &device;
    }
    return made;
}

void CFullScreenShell::OnOutputLost(OutputId output, bool removed)
{
    const auto found = monitors.find(output);
    if (found == monitors.end()) {
        return;
    }
    found->second.scene->ReleaseDeviceObjects();
    found->second.device = nullptr;
    // A lost device keeps its scene for the next reset; a monitor that has gone takes its scene
    // with it.
    if (removed) {
        monitors.erase(found);
    }
}

// Runs once per update of the primary scene, which gives the other monitors the same pace.
void CFullScreenShell::OnUpdateOthers(double time, float elapsed)
{
    // The first update after a composed frame builds the dialog; on later updates the call returns
    // at once.
    if (frameComposed) BuildDialog();
    const CSettings& settings = scene->GetSettings();
    for (auto& [output, monitor] : monitors) {
        if (monitor.device == nullptr) {
            continue;
        }
        // The dialog on the primary monitor sets what every monitor paints with.
        CSettings& own = monitor.scene->GetSettings();
        // Copied on every update, so a change made in the dialog reaches the other monitors with
        // their next step. Width and Height are not among the values passed on.
        own.Speed = settings.Speed;
        own.Duration = settings.Duration;
        own.Zoom = settings.Zoom;
        own.HighQuality = settings.HighQuality;
        own.First = settings.First;
        own.Sharp = settings.Sharp;
        monitor.scene->OnFrameMove(*monitor.device, time, elapsed);
    }
}

bool CFullScreenShell::OnOutputRender(OutputId output, Presenter& device, bool redraw)
{
    const auto found = monitors.find(output);
    // The device is compared as well as the output, because the scene's device objects belong to
    // the device they were created on.
    if (found == monitors.end() || found->second.device != &device) {
        // No scene draws here (yet): the monitor stays black, never the desktop.
        if (!redraw) return false;
        device.Clear(0xFF000000u);
        return true;
    }
    CSaverSceneBase& monitorScene = *found->second.scene;
    // The update count is the primary's, and it holds here because the other scenes step in the
    // same loop.
    if (!redraw && !(UpdatesThisFrame() > 0 && monitorScene.HasNewFrame())) {
        return false;
    }
    const std::optional<std::vector<Rect>> area = redraw ? std::nullopt : AreaToDraw(device, monitorScene);
    try {
        BeginArea(device, area);
        if (monitorScene.GetClearFlags() != 0) {
            device.Clear(monitorScene.GetClearColor());
        }
        // The output callback brings no times, so zeros are passed; movement has already happened
        // in OnUpdateOthers.
        monitorScene.Render(device, 0.0, 0.0f);
        EndArea(device, area);
        return true;
    } catch (const ResultError& error) {
        LogFrameError(error.what());
    } catch (const ArrayError& error) {
        LogFrameError(error.what());
    }
    // Reached after either kind of failure. The scene is told that its frame was not shown, so the
    // change is not lost.
    DropArea(device, area);
    monitorScene.FrameNotShown();
    return false;
}

HRESULT CFullScreenShell::InitFramework()
{
    // The base class is named because this class's own OnStart merely hands back the stored
    // result. A failure is kept, not returned, so Run reports it as a scene that could not start
    // instead of a window system that could not.
    sceneStarted = CSaverShell::OnStart();
    if (!Failed(sceneStarted)) scene->StartLoading();
    return CSaverShell::InitFramework();
}

HRESULT CFullScreenShell::OnStart() { return sceneStarted; }

bool CFullScreenShell::OnFrameRender(Presenter& device, double time, float elapsed)
{
    const bool composed = DialogHostingShell::OnFrameRender(device, time, elapsed);
    // Once true it stays true: one composed frame is enough to let the dialog be built.
    frameComposed = frameComposed || composed;
    return composed;
}

void CFullScreenShell::BuildDialog()
{
    if (dialogBuilt) return;
    // Set before the build, so a dialog that could not be built is not tried again at each update
    // or F1.
    dialogBuilt = true;
    host.Build(scene->GetSettings(), GuiEventThunk, this);
    // The build leaves the dialog visible, as the configuration mode wants it; here it waits for
    // F1.
    host.GetDialog().SetVisible(false);
}

bool CFullScreenShell::IsDialogVisible() const { return host.Usable() && host.GetDialog().GetVisible(); }

// The way out for OK and Cancel. F1 hides the dialog without coming through here and so starts no
// grace time.
void CFullScreenShell::CloseDialog()
{
    host.GetDialog().SetVisible(false);
    framework.SetCursorSettings(false, true);
    MarkDialogClosed();
}

void CFullScreenShell::OnGUIEvent(int event, int controlId, void* control)
{
    CSettings& settings = scene->GetSettings();
    // The dialog object gets events while it is shown; the button handling below does not depend
    // on that.
    if (IsDialogVisible()) {
        host.ConfigDialog().OnGUIEvent(event, controlId, static_cast<Control*>(control));
    }
    if (event != kEventButtonClicked) {
        return;
    }
    switch (controlId) {
        case IDC_OK:
            settings.Save();
            CloseDialog();
            break;
        case IDC_CANCEL:
            // The file's values come back; the controls keep what was chosen.
            settings.Load();
            CloseDialog();
            break;
        case IDC_RESET:
            // Unlike OK and Cancel, Reset leaves the dialog open, and the defaults reach the file
            // only if OK follows.
            settings.SetDefaults();
            host.Rebuild(settings);
            break;
        default:
            break;
    }
}

HRESULT CFullScreenShell::CreateMainWindow() { return framework.CreateMainWindow(scene->GetAppName()); }

HRESULT CFullScreenShell::CreateDevice()
{
    const CSettings& settings = scene->GetSettings();
    DeviceSettings wanted;
    wanted.windowed = false;
    wanted.width = settings.Width;
    wanted.height = settings.Height;
    HRESULT created = CreateWithSettings(framework, *this, wanted);
    // The size from the settings may not be one the display can set, so the desktop's own size is
    // the second and last attempt.
    if (Failed(created)) {
        const DisplaySize desktop = framework.GetDesktopSize();
        wanted.width = desktop.width;
        wanted.height = desktop.height;
        created = CreateWithSettings(framework, *this, wanted);
    }
    if (Failed(created)) {
        return created;
    }
    // Every other monitor gets a painting of its own: none may go on showing the
    // desktop while the saver runs.
    OutputCallbacks callbacks;
    // The lambdas capture nothing, which lets them serve as plain function pointers; the shell
    // comes in through the context, stored below as a CFullScreenShell pointer.
    callbacks.reset = [](OutputId output, Presenter& device, const BackBufferDesc&, void* context) {
        return static_cast<CFullScreenShell*>(context)->OnOutputReset(output, device);
    };
    callbacks.lost = [](OutputId output, bool removed, void* context) {
        static_cast<CFullScreenShell*>(context)->OnOutputLost(output, removed);
    };
    callbacks.render = [](OutputId output, Presenter& device, bool redraw, void* context) {
        return static_cast<CFullScreenShell*>(context)->OnOutputRender(output, device, redraw);
    };
    callbacks.context = this;
    // Set before the other monitors are covered, so that the outputs made by that call find their
    // callbacks.
    framework.SetOutputCallbacks(callbacks);
    return framework.CoverOtherMonitors();
}

bool CFullScreenShell::ExitInputAccepted() const
{
    // Strictly more than the grace time: 1000 ms after closing is still refused, 1001 is accepted.
    // With a close at tick 0xFFFFFF00 and a click at 0x00000200, the difference is 0x300, or 768
    // ms, so the click is ignored.
    return !dialogClosedOnce || TicksSince(tickSource(), referenceTick) > kDialogGraceMilliseconds;
}

void CFullScreenShell::MarkDialogClosed()
{
    referenceTick = tickSource();
    dialogClosedOnce = true;
}

std::intptr_t CFullScreenShell::OnMessage(WindowHandle window, const WindowMessage& message, bool*)
{
    // The dialog is on the primary monitor: the pointer over another monitor's
    // window is not over it.
    host.Message(message, IsDialogVisible() && window == framework.GetWindow());
    // Only the left button's release ends the run: movement, the other buttons and
    // the wheel never do.  The dialog has seen the release first, so the one that
    // clicks OK or Cancel has closed it and started the grace time.
    if (message.kind == MessageKind::kButtonUp && message.button == kButtonLeft && !IsDialogVisible() &&
        ExitInputAccepted()) {
        framework.PostQuit(0);
    }
    return 0;
}

void CFullScreenShell::OnKeyboard(int key, bool keyDown, bool)
{
    // Without this the release of F1 would undo what its press had just done.
    if (!keyDown) {
        return;
    }
    if (key == kKeyF1) {
        // Builds the dialog now if F1 comes before the first update after a composed frame has
        // done so.
        BuildDialog();
        // The grace time is not renewed: only OK and Cancel do that.
        if (host.Usable()) {
            Dialog& dialog = host.GetDialog();
            dialog.SetVisible(!dialog.GetVisible());
            // The cursor follows the dialog: shown while there is something to click, hidden over
            // the bare animation.
            framework.SetCursorSettings(dialog.GetVisible(), true);
        }
        // F1 does not end the run, not even when the dialog cannot be shown.
        return;
    }
    // Keys pressed while the dialog is visible are ignored here, so typing in it cannot end the
    // run.
    if (!IsDialogVisible() && ExitInputAccepted()) {
        framework.PostQuit(0);
    }
}

// ---------------------------------------------------------------- CPreviewShell

CPreviewShell::CPreviewShell(Framework& framework, const SceneFactory& createScene, WindowHandle parent, bool hosted)
    : CSaverShell(framework, createScene), parent(parent), hosted(hosted)
{
    scene->SetRunMode(kRunModePreview);
}

HRESULT CPreviewShell::CreateMainWindow() { return framework.CreatePreviewWindow(parent); }

HRESULT CPreviewShell::CreateDevice()
{
    DeviceSettings settings;
    settings.windowed = true;
    // Zero for both sides names no size of its own; the device takes the size of the preview
    // window.
    settings.width = 0;
    settings.height = 0;
    return CreateWithSettings(framework, *this, settings);
}

HRESULT CPreviewShell::OnStart()
{
    if (hosted) {
        // The product is formed first and the process id is then mixed in by exclusive or. Done
        // before the scene's start, so that the seed already differs between runs when Initialize
        // is called.
        scene->MixIntoSeed(parent * 0x100000001B3u ^ static_cast<std::uint64_t>(ProcessId()));
    }
    // The result is dropped on purpose: returning it would make Run throw and end the preview.
    CSaverShell::OnStart();
    return kOk;
}

}  // namespace kanvo
