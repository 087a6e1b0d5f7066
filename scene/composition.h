// Where each piece of a frame goes: the view of the canvas in the largest centred
// rectangle of the picture's proportions, and the five pieces of the progress bar
// along the bottom edge.  Pure geometry, so that the draws can be compared from
// one frame to the next and checked without a device.
#pragma once

#include <array>
#include <cstdint>

#include "core/geometry.h"
#include "present/presenter.h"

namespace kanvo {

// What the composition reads from the scene.
struct CompositionInput {
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;
    float displayWidth = 0.0f;
    float displayHeight = 0.0f;
    float viewX = 0.0f;
    float viewY = 0.0f;
    float viewWidth = 256.0f;
    float viewHeight = 256.0f;
    double barOffset = 20.0;
    double progress = 0.0;
};

struct SpriteDraw {
    Rect source;
    SpriteTransform transform;
};

// The pieces of the bar image, as source rectangles.
inline constexpr Rect kBarLeftEnd{0, 0, 20, 20};
inline constexpr Rect kBarKnob{20, 0, 40, 20};
inline constexpr Rect kBarRightEnd{40, 0, 60, 20};
inline constexpr Rect kBarDoneTrack{15, 0, 16, 20};
inline constexpr Rect kBarRemainingTrack{45, 0, 46, 20};

struct Composition {
    bool visible = false;  // false: nothing is drawn (no picture yet)
    // The display rectangle's left and top edges and its size, in screen pixels.
    float left = 0.0f;
    float top = 0.0f;
    float displayRectWidth = 0.0f;
    float displayRectHeight = 0.0f;
    SpriteDraw canvas;
    // Left end, right end, done track, remaining track, knob: the drawing order.
    std::array<SpriteDraw, 5> bar;
};

Composition Compose(const CompositionInput& in);

// The whole-pixel rectangles a composition hands the renderer (source and
// destination of each draw): two frames with equal keys and the same canvas show
// the same pixels.
struct CompositionKey {
    bool visible = false;
    std::array<Rect, 12> rects{};
    friend bool operator==(const CompositionKey&, const CompositionKey&) = default;
};

CompositionKey KeyOf(const Composition& composition);

}  // namespace kanvo
