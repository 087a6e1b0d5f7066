// Where each piece of a frame goes: the view of the canvas in the largest centred
// rectangle of the picture's proportions, and the five pieces of the progress bar
// along the bottom edge.  Pure geometry, so that the draws can be compared from
// one frame to the next and checked without a device.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "present/presenter.h"

namespace kanvo {

// The canvas's scale for a screen whose drawing rectangle is at most `height`
// pixels high: with `sharp`, the largest power of two k up to 8 with k x 256 <= height
// (so that the canvas is never shown smaller than it is on a screen of landscape
// proportions: 1080 rows give 4, 2160 give 8), at least 1; without, 1.
int CanvasScaleFor(bool sharp, int height) noexcept;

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
    // The canvas's texels a side (256 times its scale); the view is in its texels.
    int canvasSize = kCanvasSize;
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
    bool visible = false;          // false: nothing is drawn (no picture yet)
    int canvasSize = kCanvasSize;  // the canvas's texels a side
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

// The screen pixels (clipped to the canvas's destination) whose bilinear samples
// can read one of the canvas `texels` through the canvas draw of `composition`,
// widened by what the scaler's fixed-point stepping can stray and one pixel of
// slack, so that redrawing only them gives what a whole redraw gives.  Empty for
// empty texels.
Rect ScreenAreaOfTexels(const Composition& composition, const Rect& texels);

// What must be redrawn of a frame composed as `shown` (on the same viewport) to
// show `next`, the canvas texels in `texels` having changed in between: the screen
// area of each of those rectangles and, where a piece of the bar moved, the strip
// of the bar's pieces in their old and new places, clipped to the viewport.  An
// empty list: nothing on screen changes.  nullopt: the frame must be drawn whole
// (the view, the displayed size or the viewport moved the canvas's draw, or one
// of the frames shows nothing).
std::optional<std::vector<Rect>> DamageBetween(const CompositionKey& shown, const Composition& next,
                                               const std::vector<Rect>& texels, int viewportWidth, int viewportHeight);

}  // namespace kanvo
