// What X11 offers for a window opened from another program's window: the other
// window made unusable (an input-only window laid over it swallows its pointer and
// key events, so its controls cannot be reached) and ours kept above it (the
// transient-for hint, which window managers use to stack a dialog over its owner,
// and the "above" and "modal" window states, asked of the window manager).  X11
// has no way to disable another client's window outright: a window manager may
// still move, focus or close it, and keys reach it if the user focuses it.
#pragma once

#include <cstdint>

struct _XDisplay;

namespace kanvo {

class X11Owner {
public:
    X11Owner() = default;
    ~X11Owner();
    X11Owner(const X11Owner&) = delete;
    X11Owner& operator=(const X11Owner&) = delete;

    // Lays the input-swallowing window over `window` (another program's).  False
    // when there is no display, the window does not exist, is the root window or
    // belongs to the same client as `ours` (our own window, whose id a window
    // manager may still name after an earlier run's window of that id went away).
    bool Block(std::uint64_t window, std::uint64_t ours);
    // Removes it again: `window` takes input as before.
    void Unblock() noexcept;
    // The window taken by the last successful Block (0: none).
    std::uint64_t Owner() const noexcept { return owner; }
    // Marks `ours` as transient for `owner` and asks to keep it above the others.
    static void KeepAbove(std::uint64_t ours, std::uint64_t owner);
    // Takes back what KeepAbove asked: no longer above the others, no longer modal.
    static void DropAbove(std::uint64_t ours);

    std::uint64_t Blocker() const noexcept { return blocker; }

private:
    _XDisplay* display = nullptr;
    std::uint64_t blocker = 0;
    std::uint64_t owner = 0;
};

}  // namespace kanvo
