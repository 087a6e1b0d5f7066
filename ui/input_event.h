// Mouse input as the dialogs see it. The window layer translates its own events
// into these; positions are pixels of the drawing area, origin at the top left.
#pragma once

namespace kanvo {

enum class InputKind {
    kMouseMove,
    kButtonDown,
    kButtonUp,
    kWheel,
};

enum class MouseButton {
    kNone,
    kLeft,
    kMiddle,
    kRight,
};

struct InputEvent {
    InputKind kind = InputKind::kMouseMove;
    int x = 0;
    int y = 0;
    MouseButton button = MouseButton::kNone;  // for button downs and ups
    int wheel = 0;                            // notches: positive away from the user (up)
};

}  // namespace kanvo
