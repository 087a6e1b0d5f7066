/*
 * Saves and restores the primary monitor's mode and lists the monitors' rectangles, through X11's
 * RandR extension. SavePrimaryMode records the controller behind the primary output;
 * RestorePrimaryMode compares that record with the controller's present state and reprograms it
 * only on a difference. The two share nothing but the SavedMode value, each using a connection of
 * its own, while ListMonitors can borrow the caller's.
 */
#include "present/monitor_list.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace kanvo {

namespace {

// A short connection of its own: the caller's windows may be gone already.
struct OwnDisplay {
    // Null when no X server can be reached, so users check it before any call.
    Display* display = XOpenDisplay(nullptr);
    ~OwnDisplay()
    {
        if (display != nullptr) XCloseDisplay(display);
    }
    OwnDisplay() = default;
    // A copy would close the same connection twice.
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
};

// `minimum` is major * 100 + minor, so 103 means RandR 1.3. The extension is looked for first, and
// its version is asked only if it is there.
bool HasRandr(Display* display, int minimum)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        major * 100 + minor >= minimum;
}

}  // namespace

SavedMode SavePrimaryMode()
{
    SavedMode saved;
    OwnDisplay own;
    Display* display = own.display;
    // RandR 1.3 brought both the current-resources and the primary-output requests used below.
    // Returning here leaves `valid` false, which RestorePrimaryMode takes as nothing to restore.
    if (display == nullptr || !HasRandr(display, 103)) {
        return saved;
    }
    const Window root = DefaultRootWindow(display);
    // The "Current" form returns what the server already knows, without the slow probing of the
    // outputs.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) {
        return saved;
    }
    RROutput primary = XRRGetOutputPrimary(display, root);
    XRROutputInfo* output = primary != None ? XRRGetOutputInfo(display, resources, primary) : nullptr;
    // An output without a controller is switched off and has no mode to save.
    if (output != nullptr && output->crtc != None) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
            if (crtc->mode != None) {
                saved.valid = true;
                saved.controller = output->crtc;
                saved.mode = crtc->mode;
                saved.x = crtc->x;
                saved.y = crtc->y;
                saved.rotation = crtc->rotation;
                // Copied, because the array goes with the controller info freed below; mirrored
                // outputs on one controller are all kept.
                saved.outputs.assign(crtc->outputs, crtc->outputs + crtc->noutput);
            }
            XRRFreeCrtcInfo(crtc);
        }
    }
    if (output != nullptr) XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
    return saved;
}

bool RestorePrimaryMode(const SavedMode& saved)
{
    if (!saved.valid) {
        return true;
    }
    OwnDisplay own;
    Display* display = own.display;
    if (display == nullptr || !HasRandr(display, 103)) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) {
        return false;
    }
    // Frees the resources on each return below; `mode` points into them, so they must live until
    // the end.
    struct FreeResources {
        XRRScreenResources* resources;
        ~FreeResources() { XRRFreeScreenResources(resources); }
    } freeResources{resources};
    const XRRModeInfo* mode = nullptr;
    for (int i = 0; i < resources->nmode; ++i) {
        if (resources->modes[i].id == saved.mode) mode = &resources->modes[i];
    }
    if (mode == nullptr) {
        return false;  // the mode is gone with its monitor
    }
    // The screen must hold every other monitor as it stands and the primary at its
    // saved mode (turned a quarter, width and height swap).
    const bool turned = (saved.rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
    // A 1920 x 1080 mode turned by 90 degrees covers 1080 x 1920 of the screen.
    const long width = turned ? mode->height : mode->width;
    const long height = turned ? mode->width : mode->height;
    // Starts at the primary's far edge and grows with the others: 1920 wide at x = 0 beside 1280
    // wide at x = 1920 gives 3200.
    long screenWidth = static_cast<long>(saved.x) + width;
    long screenHeight = static_cast<long>(saved.y) + height;
    bool current = false;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc == nullptr) continue;
        if (resources->crtcs[i] == saved.controller) {
            current = crtc->mode == saved.mode && crtc->x == saved.x && crtc->y == saved.y;
        } else if (crtc->mode != None) {
            screenWidth = std::max(screenWidth, static_cast<long>(crtc->x) + static_cast<long>(crtc->width));
            screenHeight = std::max(screenHeight, static_cast<long>(crtc->y) + static_cast<long>(crtc->height));
        }
        XRRFreeCrtcInfo(crtc);
    }
    if (current) {
        return true;
    }
    // The grab keeps other clients from acting on the state between switching off and on.
    XGrabServer(display);
    // The controller goes off first, as the server refuses a screen size that an active controller
    // does not fit; the new size must then be set before the mode that needs it.
    Status status =
        XRRSetCrtcConfig(display, resources, saved.controller, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    if (status == Success) {
        const int screen = DefaultScreen(display);
        // Xlib's figures date from the opening of this connection, moments ago.
        const int screenWidthNow = DisplayWidth(display, screen);
        const int screenHeightNow = DisplayHeight(display, screen);
        if (screenWidth != screenWidthNow || screenHeight != screenHeightNow) {
            // The physical size follows the pixels in the screen's own proportion.
            const long mmWidth =
                screenWidthNow > 0 ? DisplayWidthMM(display, screen) * screenWidth / screenWidthNow : 0;
            // Multiplying first keeps the precision: 300 mm at 1080 rows, grown to 1620, gives 300
            // * 1620 / 1080 = 450. A zero height gives 0 instead of a division by zero.
            const long mmHeight =
                screenHeightNow > 0 ? DisplayHeightMM(display, screen) * screenHeight / screenHeightNow : 0;
            XRRSetScreenSize(display, root, static_cast<int>(screenWidth), static_cast<int>(screenHeight),
                             static_cast<int>(mmWidth), static_cast<int>(mmHeight));
        }
        // The call wants a writable array, and `saved` is const.
        std::vector<RROutput> outputs(saved.outputs.begin(), saved.outputs.end());
        status = XRRSetCrtcConfig(display, resources, saved.controller, CurrentTime, saved.x, saved.y, saved.mode,
                                  saved.rotation, outputs.data(), static_cast<int>(outputs.size()));
    }
    XUngrabServer(display);
    // Waits until the server has worked through everything sent, the ungrab included.
    XSync(display, False);
    return status == Success;
}

std::vector<MonitorRect> ListMonitors(void* nativeDisplay)
{
    std::vector<MonitorRect> monitors;
    // Without the caller's connection, a short one of our own.
    Display* own = nativeDisplay == nullptr ? XOpenDisplay(nullptr) : nullptr;
    auto* display = nativeDisplay != nullptr ? static_cast<Display*>(nativeDisplay) : own;
    if (display == nullptr) {
        return monitors;
    }
    // Holds null when the caller's connection is used, so only one opened here is closed.
    struct CloseOwn {
        Display* own;
        ~CloseOwn()
        {
            if (own != nullptr) XCloseDisplay(own);
        }
    } closeOwn{own};
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Monitors came with RandR 1.5.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 105) {
        return monitors;
    }
    int count = 0;
    // True asks for the active monitors only.
    XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (info == nullptr) {
        return monitors;
    }
    for (int i = 0; i < count; ++i) {
        const MonitorRect rect{info[i].x, info[i].y, info[i].width, info[i].height};
        if (rect.width <= 0 || rect.height <= 0) continue;
        if (info[i].primary) {
            // The primary goes to the front and the rest keep the server's order: A, B (primary),
            // C becomes B, A, C.
            monitors.insert(monitors.begin(), rect);
        } else {
            monitors.push_back(rect);
        }
    }
    XRRFreeMonitors(info);
    return monitors;
}

}  // namespace kanvo
