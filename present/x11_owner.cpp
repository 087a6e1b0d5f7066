#include "present/x11_owner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

namespace kanvo {

namespace {

std::atomic<bool> requestFailed{false};

// Errors of these requests (a window that went away) are answered here: Xlib's
// default handler would end the process.
int NoteError(Display*, XErrorEvent*)
{
    requestFailed.store(true);
    return 0;
}

// Runs `requests` on `display` with errors noted instead of fatal; returns
// whether none failed.
template <typename F> bool Guarded(Display* display, F requests)
{
    requestFailed.store(false);
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(NoteError);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return !requestFailed.load();
}

// The bits of a resource id that name its client: every client's ids share them
// (the server hands each connection a base and the same mask of free low bits).
// Xlib keeps the mask in the display record's fourth private field.
XID ClientBits(Display* display, XID id) { return id & ~reinterpret_cast<_XPrivDisplay>(display)->private4; }

// Asks the window manager to add (`add`) or remove the "above" and "modal" states
// of `window`, and keeps the property in step for a manager that reads it when it
// takes the window over.
void ChangeStates(Display* connection, Window window, bool add)
{
    const Atom state = XInternAtom(connection, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(connection, "_NET_WM_STATE_ABOVE", False);
    const Atom modal = XInternAtom(connection, "_NET_WM_STATE_MODAL", False);
    for (const Atom wanted : {above, modal}) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = add ? 1 : 0;  // add or remove
        event.xclient.data.l[1] = static_cast<long>(wanted);
        event.xclient.data.l[3] = 1;  // from an application
        XSendEvent(connection, DefaultRootWindow(connection), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    if (add) {
        const Atom states[] = {above, modal};
        XChangeProperty(connection, window, state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(states), 2);
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) !=
            Success ||
        data == nullptr) {
        return;
    }
    const Atom* current = reinterpret_cast<const Atom*>(data);
    Atom kept[64];
    int keptCount = 0;
    for (unsigned long i = 0; i < count && i < 64; ++i) {
        if (current[i] != above && current[i] != modal) {
            kept[keptCount++] = current[i];
        }
    }
    XFree(data);
    XChangeProperty(connection, window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(kept),
                    keptCount);
}

}  // namespace

X11Owner::~X11Owner() { Unblock(); }

bool X11Owner::Block(std::uint64_t window, std::uint64_t ours)
{
    Unblock();
    if (window == 0) {
        return false;
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    // The desktop itself is never covered: that would take every window's pointer
    // input, ours included.  Nor is a window of our own client: that would swallow
    // the input of the very window that asks for it.
    if (window == DefaultRootWindow(display) ||
        (ours != 0 && ClientBits(display, static_cast<XID>(window)) == ClientBits(display, static_cast<XID>(ours)))) {
        XCloseDisplay(display);
        display = nullptr;
        return false;
    }
    Window made = 0;
    const bool done = Guarded(display, [&] {
        XSetWindowAttributes set{};
        // Pointer and key events on it go nowhere: not to the window beneath,
        // not to its children.
        set.do_not_propagate_mask =
            KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask;
        set.event_mask = ButtonPressMask | ButtonReleaseMask;
        set.override_redirect = True;
        // As large as a window can be: it covers the owner whatever its size.
        made = XCreateWindow(display, static_cast<Window>(window), 0, 0, 32767, 32767, 0, 0, InputOnly, CopyFromParent,
                             CWDontPropagate | CWEventMask | CWOverrideRedirect, &set);
        XMapRaised(display, made);
    });
    if (!done || made == 0) {
        XCloseDisplay(display);
        display = nullptr;
        return false;
    }
    blocker = made;
    owner = window;
    return true;
}

void X11Owner::Unblock() noexcept
{
    if (display == nullptr) {
        return;
    }
    Guarded(display, [&] {
        if (blocker != 0) {
            XDestroyWindow(display, static_cast<Window>(blocker));
        }
    });
    XCloseDisplay(display);
    display = nullptr;
    blocker = 0;
    owner = 0;
}

void X11Owner::KeepAbove(std::uint64_t ours, std::uint64_t owner)
{
    if (ours == 0) {
        return;
    }
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr) {
        return;
    }
    Guarded(connection, [&] {
        const Window window = static_cast<Window>(ours);
        if (owner != 0 && owner != DefaultRootWindow(connection)) {
            XSetTransientForHint(connection, window, static_cast<Window>(owner));
        }
        ChangeStates(connection, window, true);
        XRaiseWindow(connection, window);
    });
    XCloseDisplay(connection);
}

void X11Owner::DropAbove(std::uint64_t ours)
{
    if (ours == 0) {
        return;
    }
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr) {
        return;
    }
    Guarded(connection, [&] {
        const Window window = static_cast<Window>(ours);
        ChangeStates(connection, window, false);
        XDeleteProperty(connection, window, XA_WM_TRANSIENT_FOR);
    });
    XCloseDisplay(connection);
}

}  // namespace kanvo
