// The monitors beside the primary one in a full-screen run: each gets a
// full-screen window at its desktop size with a renderer and presenter of its
// own, made after the primary device, drawn and presented after the primary
// frame, followed through display changes (a monitor added, removed or resized),
// hidden before a message box and destroyed before the primary window.
//
// The monitors come from the windowing system's own list (monitor_list.h), the
// primary first; every other one is covered here.  The
// renderer is the primary's kind without presentation synchronised to the
// refresh: one wait for the refresh a frame (the primary's) paces the loop, and a
// wait a window would divide the frame rate by the number of monitors.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

#include "present/sdl_framework.h"
#include "present/sdl_presenter.h"
#include "present/x11_host.h"

namespace kanvo {

HRESULT SdlFramework::CoverOtherMonitors()
{
    if (hosted || window == nullptr || presenter == nullptr) {
        return kOk;  // only a run of the framework's own full-screen window covers monitors
    }
    coverOthers = true;
    knownMonitors = Monitors();
    const HRESULT synced = SyncOutputs();
    if (Failed(synced)) {
        ReleaseOutputs();
        coverOthers = false;
    }
    return synced;
}

std::vector<MonitorRect> SdlFramework::Monitors() const
{
    void* nativeDisplay = nullptr;
#ifndef _WIN32
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        nativeDisplay = info.info.x11.display;
    }
#endif
    std::vector<MonitorRect> monitors = ListMonitors(nativeDisplay);
    if (monitors.empty()) {
        // The system's list is not to be had: SDL's own.
        const int displays = SDL_GetNumVideoDisplays();
        for (int i = 0; i < displays; ++i) {
            SDL_Rect bounds{};
            if (SDL_GetDisplayBounds(i, &bounds) == 0) {
                monitors.push_back(MonitorRect{bounds.x, bounds.y, bounds.w, bounds.h});
            }
        }
    }
    return monitors;
}

void SdlFramework::Cover(SDL_Window* window, const MonitorRect& monitor)
{
    // The window is put on the monitor's rectangle itself, above the others, and
    // full screen is asked of the window manager, which fits it to the monitor.
    // Not through SDL's own full screen: SDL keeps one full-screen window a display
    // and minimises another one it takes for the same display, and its list of
    // displays can lag behind the system's.
    SDL_SetWindowPosition(window, monitor.x, monitor.y);
    SDL_SetWindowSize(window, monitor.width, monitor.height);
#ifndef _WIN32
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        X11Host::AskFullScreen(info.info.x11.display, info.info.x11.window);
    }
#endif
}

HRESULT SdlFramework::SyncOutputs()
{
    const std::vector<MonitorRect> monitors = Monitors();
    const std::size_t others = monitors.empty() ? 0 : monitors.size() - 1;
    // Monitors gone: their outputs go, the last ones first; the rest cover the
    // monitors that remain, in the system's order.
    while (outputs.size() > others) {
        DestroyOutput(*outputs.back(), true);
        outputs.pop_back();
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        Output& output = *outputs[i];
        const MonitorRect& monitor = monitors[i + 1];
        if (!(output.monitor == monitor)) {
            output.monitor = monitor;
            Cover(output.window, monitor);
            output.redraw = true;
        }
    }
    for (std::size_t i = outputs.size(); i < others; ++i) {
        const HRESULT made = MakeOutput(monitors[i + 1], static_cast<int>(i) + 2);
        if (Failed(made)) {
            return made;
        }
    }
    return kOk;
}

HRESULT SdlFramework::MakeOutput(const MonitorRect& monitor, int number)
{
    const std::string which = "monitor " + std::to_string(number);
    auto output = std::make_unique<Output>();
    output->id = nextOutputId++;
    output->monitor = monitor;
    output->window = SDL_CreateWindow(SDL_GetWindowTitle(window), monitor.x, monitor.y, monitor.width, monitor.height,
                                      SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                                          SDL_WINDOW_ALLOW_HIGHDPI);
    if (output->window == nullptr) {
        return Fail(kFail, "cannot create a window on " + which + ": " + SDL_GetError());
    }
    SDL_ShowWindow(output->window);
    Cover(output->window, monitor);
    if (backBuffer.accelerated) {
        output->renderer = SDL_CreateRenderer(output->window, -1, SDL_RENDERER_ACCELERATED);
    }
    if (output->renderer == nullptr) {
        output->renderer = SDL_CreateRenderer(output->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (output->renderer == nullptr) {
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(output->window);
        return Fail(kFail, "cannot draw on " + which + ": " + error);
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(output->renderer, &info);
    SDL_GetRendererOutputSize(output->renderer, &output->desc.width, &output->desc.height);
    output->desc.windowed = false;
    output->desc.accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
    output->desc.rendererName = info.name != nullptr ? info.name : "";
    output->presenter = std::make_unique<SdlPresenter>(output->renderer);
    Output& made = *output;
    outputs.push_back(std::move(output));
    if (outputCallbacks.reset != nullptr) {
        const HRESULT hr = outputCallbacks.reset(made.id, *made.presenter, made.desc, outputCallbacks.context);
        if (Failed(hr)) {
            return Fail(hr, "cannot draw on " + which);
        }
    }
    return kOk;
}

void SdlFramework::DestroyOutput(Output& output, bool removed)
{
    if (output.presenter != nullptr && outputCallbacks.lost != nullptr) {
        outputCallbacks.lost(output.id, removed, outputCallbacks.context);
    }
    output.presenter.reset();
    if (output.renderer != nullptr) {
        SDL_DestroyRenderer(output.renderer);
        output.renderer = nullptr;
    }
    if (output.window != nullptr) {
        SDL_DestroyWindow(output.window);
        output.window = nullptr;
    }
}

void SdlFramework::ReleaseOutputs()
{
    while (!outputs.empty()) {
        DestroyOutput(*outputs.back(), true);
        outputs.pop_back();
    }
}

void SdlFramework::HideOutputs()
{
    for (const auto& output : outputs) {
        SDL_HideWindow(output->window);
    }
}

void SdlFramework::RenderOutputs()
{
    if (outputCallbacks.render == nullptr) {
        return;
    }
    for (const auto& output : outputs) {
        if (output->presenter == nullptr) {
            continue;
        }
        if (outputCallbacks.render(output->id, *output->presenter, output->redraw, outputCallbacks.context)) {
            output->presenter->Present();
            output->redraw = false;
        }
    }
}

SdlFramework::Output* SdlFramework::OutputOfWindow(std::uint32_t windowId)
{
    for (const auto& output : outputs) {
        if (SDL_GetWindowID(output->window) == windowId) {
            return output.get();
        }
    }
    return nullptr;
}

void SdlFramework::FollowDisplayChanges()
{
    std::vector<MonitorRect> monitors = Monitors();
    if (monitors == knownMonitors) {
        return;
    }
    const bool primaryChanged = monitors.empty() || knownMonitors.empty() || !(monitors[0] == knownMonitors[0]);
    knownMonitors = std::move(monitors);
    // A full screen at the desktop's size follows the primary monitor's new size;
    // one in a mode of its own keeps the mode it set.
    if (primaryChanged && !knownMonitors.empty() && window != nullptr && !hosted && fullScreen &&
        (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) {
        const MonitorRect& m = knownMonitors[0];
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowPosition(window, m.x, m.y);
        SDL_SetWindowSize(window, m.width, m.height);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_SetWindowPosition(window, m.x, m.y);
        redrawRequested = true;
    }
    if (coverOthers) {
        if (const HRESULT hr = SyncOutputs(); Failed(hr)) {
            throw ResultError(hr, problem);
        }
    }
}

}  // namespace kanvo
