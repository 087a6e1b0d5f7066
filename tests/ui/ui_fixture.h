// Shared pieces of the dialog tests: mouse gestures, a record of the callback's
// events, and a dialog on a resource manager with the system's Japanese face.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/recording_presenter.h"
#include "ui/dialog.h"
#include "ui/dialog_resource_manager.h"

namespace kanvo {

inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

}  // namespace kanvo

namespace kanvo::test {

inline InputEvent Move(int x, int y) { return {InputKind::kMouseMove, x, y, MouseButton::kNone, 0}; }
inline InputEvent Down(int x, int y, MouseButton b = MouseButton::kLeft)
{
    return {InputKind::kButtonDown, x, y, b, 0};
}
inline InputEvent Up(int x, int y, MouseButton b = MouseButton::kLeft) { return {InputKind::kButtonUp, x, y, b, 0}; }
inline InputEvent Wheel(int x, int y, int notches) { return {InputKind::kWheel, x, y, MouseButton::kNone, notches}; }

// A press and a release at one point (absolute coordinates).
inline void Click(Dialog& dialog, int x, int y, MouseButton b = MouseButton::kLeft)
{
    dialog.MsgProc(Down(x, y, b));
    dialog.MsgProc(Up(x, y, b));
}

struct Raised {
    int event;
    int id;
    friend bool operator==(const Raised&, const Raised&) = default;
};

struct EventLog {
    std::vector<Raised> events;
    static void Callback(int event, int id, Control*, void* context)
    {
        static_cast<EventLog*>(context)->events.push_back({event, id});
    }
    void Attach(Dialog& dialog) { dialog.SetCallback(&EventLog::Callback, this); }
};

// A dialog at (left, top), 400 x 300, with font slot 0 set to the system's
// Japanese face at 12 pixels, its events going into `log`.
struct DialogFixture {
    explicit DialogFixture(int left = 20, int top = 20)
    {
        manager.OnCreateDevice(&presenter);
        dialog.Init(&manager);
        fontResult = dialog.SetFont(0, "MS UI Gothic", 12, 400);
        dialog.SetLocation(left, top);
        dialog.SetSize(400, 300);
        log.Attach(dialog);
    }
    RecordingPresenter presenter;
    DialogResourceManager manager;
    Dialog dialog;
    EventLog log;
    HRESULT fontResult = kFail;
};

}  // namespace kanvo::test
