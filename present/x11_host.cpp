#include "present/x11_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>

namespace kanvo {

namespace {

// The windows the private error handler treats as hosted: an error naming one of
// them means it no longer exists.
std::atomic<unsigned long> hostedParent{0};
std::atomic<unsigned long> hostedChild{0};
std::atomic<bool> hostedWindowVanished{false};
std::atomic<int> errorsReported{0};

int OnXError(Display* display, XErrorEvent* error)
{
    const unsigned long resource = error->resourceid;
    if (resource != 0 && (resource == hostedParent.load() || resource == hostedChild.load())) {
        hostedWindowVanished.store(true);
        return 0;
    }
    // Anything else is logged (a few times) and otherwise ignored: a saver must not
    // die from an X error, least of all over a locked screen.
    if (errorsReported.fetch_add(1) < 5) {
        char text[256] = {};
        XGetErrorText(display, error->error_code, text, sizeof text - 1);
        std::fprintf(stderr, "kanvo: X error %d (%s), request %d, resource 0x%lx\n", error->error_code, text,
                     error->request_code, resource);
    }
    return 0;
}

}  // namespace

X11Host::~X11Host() { Close(); }

HRESULT X11Host::CreateChild(std::uint64_t parentWindow, std::string* problem)
{
    Close();
    XSetErrorHandler(OnXError);
    if (parentWindow == 0) {
        *problem = "no parent window was given (window id 0)";
        return static_cast<HRESULT>(0x80070578u);  // invalid window handle
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        *problem = "cannot open the X display";
        return kFail;
    }
    const Window root = DefaultRootWindow(display);
    const bool onRoot = parentWindow == kRootWindowParent;
    parent = onRoot ? root : parentWindow;
    hostedWindowVanished.store(false);
    hostedParent.store(static_cast<unsigned long>(parent));

    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, parent, &attributes) == 0 || hostedWindowVanished.load()) {
        *problem = "the parent window 0x" +
            [&] {
                char hex[32];
                std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(parentWindow));
                return std::string(hex);
            }() +
            " does not exist";
        Close();
        return static_cast<HRESULT>(0x80070578u);
    }
    width = attributes.width > 0 ? attributes.width : 1;
    height = attributes.height > 0 ? attributes.height : 1;

    XSetWindowAttributes set{};
    set.background_pixel = BlackPixel(display, DefaultScreen(display));
    set.event_mask = StructureNotifyMask;
    // On the root window nothing manages the child: it covers the screen as is.
    set.override_redirect = onRoot ? True : False;
    child = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect,
                          &set);
    hostedChild.store(static_cast<unsigned long>(child));
    // The preview window's name and class, as hosts and tools see them.
    XStoreName(display, child, "DIDOPreviewWindow");
    XClassHint classHint{};
    char className[] = "DIDOPreviewWindowClass";
    char instanceName[] = "kanvo";
    classHint.res_name = instanceName;
    classHint.res_class = className;
    XSetClassHint(display, child, &classHint);
    if (!onRoot) {
        XSelectInput(display, parent, StructureNotifyMask);
    }
    XMapWindow(display, child);
    XSync(display, False);
    if (child == 0 || hostedWindowVanished.load()) {
        *problem = "cannot make a window inside the parent window";
        Close();
        return kFail;
    }
    return kOk;
}

bool X11Host::Poll(bool* resized)
{
    *resized = false;
    if (display == nullptr) {
        return false;
    }
    while (!gone && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify &&
            (event.xdestroywindow.window == parent || event.xdestroywindow.window == child)) {
            gone = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == parent) {
            const int newWidth = event.xconfigure.width;
            const int newHeight = event.xconfigure.height;
            if (newWidth > 0 && newHeight > 0 && (newWidth != width || newHeight != height)) {
                width = newWidth;
                height = newHeight;
                XResizeWindow(display, child, static_cast<unsigned>(width), static_cast<unsigned>(height));
                XFlush(display);
                *resized = true;
            }
        }
    }
    if (hostedWindowVanished.load()) {
        gone = true;
    }
    return !gone;
}

void X11Host::Close() noexcept
{
    if (display != nullptr) {
        if (child != 0 && !gone && !hostedWindowVanished.load()) {
            XDestroyWindow(display, child);
        }
        XSync(display, False);
        XCloseDisplay(display);
        display = nullptr;
    }
    hostedParent.store(0);
    hostedChild.store(0);
    parent = 0;
    child = 0;
    gone = false;
}

std::uint64_t X11Host::ActiveWindow()
{
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr) {
        return 0;
    }
    XErrorHandler previous = XSetErrorHandler(OnXError);
    std::uint64_t window = 0;
    const Atom active = XInternAtom(connection, "_NET_ACTIVE_WINDOW", True);
    if (active != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(connection, DefaultRootWindow(connection), active, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (type == XA_WINDOW && format == 32 && count == 1) {
                window = *reinterpret_cast<unsigned long*>(data);
            }
            XFree(data);
        }
    }
    if (window == 0) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(connection, &focus, &revert);
        if (focus != None && focus != PointerRoot) {
            window = focus;
        }
    }
    XSync(connection, False);
    XSetErrorHandler(previous);
    XCloseDisplay(connection);
    return window;
}

}  // namespace kanvo
