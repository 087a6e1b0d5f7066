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

void X11Host::KeepRunningThroughErrors() { XSetErrorHandler(OnXError); }

void X11Host::AskFullScreen(void* nativeDisplay, std::uint64_t window)
{
    auto* display = static_cast<Display*>(nativeDisplay);
    if (display == nullptr || window == 0) {
        return;
    }
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    for (const long action : {0L, 1L}) {  // _NET_WM_STATE_REMOVE, then _NET_WM_STATE_ADD
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window);
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = action;
        event.xclient.data.l[1] = static_cast<long>(fullScreen);
        event.xclient.data.l[3] = 1;  // a normal application's request
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    XFlush(display);
}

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
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(parentWindow));
        *problem = "no such window: " + std::to_string(parentWindow) + " (0x" + hex + ")";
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

namespace {

// Errors of the focus queries (a window named by a property that no longer
// exists) are expected: answered here, silently.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Whether `window` carries WM_STATE, which a window manager puts on each top-level
// window it manages (and takes off when it lets the window go).
bool HasWmState(Display* display, Window window, Atom wmState)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success) {
        return false;
    }
    if (data != nullptr) {
        XFree(data);
    }
    return type != None;
}

// The managed window inside `frame` (a window manager's frame holds the client
// window a level or two down), 0 when there is none within `depth` levels.
Window ManagedInside(Display* display, Window frame, Atom wmState, int depth)
{
    if (HasWmState(display, frame, wmState)) {
        return frame;
    }
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (depth == 0 || XQueryTree(display, frame, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = count; i-- > 0 && found == 0;) {
        found = ManagedInside(display, children[i], wmState, depth - 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The managed top-level window `window` stands for: itself when it has WM_STATE,
// else its nearest ancestor that has, else the managed window inside its
// top-level ancestor (the focus may sit on a manager's frame).  0 when the window
// does not exist or no window manager manages it (a manager's own windows, such
// as its support window, and every window where no manager runs).
Window ManagedTopLevel(Display* display, Window window)
{
    const Atom wmState = XInternAtom(display, "WM_STATE", True);
    const Window root = DefaultRootWindow(display);
    if (wmState == None || window == 0 || window == root) {
        return 0;
    }
    Window current = window;
    Window topLevel = 0;
    while (current != root) {
        if (HasWmState(display, current, wmState)) {
            return current;
        }
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &rootReturn, &parent, &children, &count) == 0) {
            return 0;  // gone
        }
        if (children != nullptr) {
            XFree(children);
        }
        topLevel = current;
        current = parent;
    }
    return ManagedInside(display, topLevel, wmState, 3);
}

// The window the window manager names active, 0 when none.
Window NamedActiveWindow(Display* display)
{
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (active == None) {
        return 0;
    }
    Window window = 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        if (type == XA_WINDOW && format == 32 && count == 1) {
            window = *reinterpret_cast<unsigned long*>(data);
        }
        XFree(data);
    }
    return window;
}

}  // namespace

std::uint64_t X11Host::ActiveWindow()
{
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr) {
        return 0;
    }
    XSync(connection, False);
    XErrorHandler previous = XSetErrorHandler(IgnoreError);
    // The manager's active window may be a window that is gone (some managers
    // leave the last one there, and X hands its id to the next client: our own
    // window of this run), or one of the manager's own: only a managed top-level
    // window that exists counts, else the one the input focus lies in.
    Window window = ManagedTopLevel(connection, NamedActiveWindow(connection));
    if (window == 0) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(connection, &focus, &revert);
        if (focus != None && focus != PointerRoot) {
            window = ManagedTopLevel(connection, focus);
        }
    }
    XSync(connection, False);
    XSetErrorHandler(previous);
    XCloseDisplay(connection);
    return window;
}

}  // namespace kanvo
