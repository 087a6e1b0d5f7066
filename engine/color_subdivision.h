// The colour-box subdivision shared by the contour, region fill and dab stages:
// the colour cube is split recursively at the mean of its channel with the largest
// weighted error, down to 2^depth boxes, and every pixel is labelled with the last
// box, in creation order, that holds it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/growable_array.h"

namespace kanvo {

struct ColorBox {
    std::uint32_t mean;     // packed 0x00RRGGBB
    std::int32_t count;     // source pixels inside the box
    std::int32_t order;     // drawing order (region fill stages only)
    std::int32_t redError;  // weighted sums of squared deviations from the mean
    std::int32_t greenError;
    std::int32_t blueError;
    friend bool operator==(const ColorBox&, const ColorBox&) = default;
};

struct PixelCell {
    std::int32_t label;  // palette index of the pixel's box
    std::int32_t width;  // 1 after labelling; stroke width in the region fill stage
    std::uint8_t visited;
    std::uint8_t filled;
    friend bool operator==(const PixelCell&, const PixelCell&) = default;
};

struct ChannelWeights {
    double red;
    double green;
    double blue;
};

inline constexpr ChannelWeights kContourWeights{1.5, 2.0, 1.0};
inline constexpr ChannelWeights kUnitWeights{1.0, 1.0, 1.0};

// The deepest subdivision accepted: 2^16 boxes, as many as there are pixels.
inline constexpr int kMaxSubdivisionDepth = 16;

// What a subdivision could take over from the last one of its subdivider.
enum class SubdivisionReuse {
    kNothing,  // the colours were collected and cut from the whole colour cube
    kColors,   // the same buffer contents: its colour table, cut from the cube anew
    kBoxes,    // also the same weights and not a shallower depth: the boxes down
               // to the last depth, cut on from there
};

// Keeps the colour table of the last buffer it subdivided and the boxes of its
// last subdivision, for the next one.  The stages of one artwork subdivide the
// same buffer with the same weights to growing depths (3, 6, then 9), and the boxes
// down to a depth do not depend on how deep the subdivision goes on, so a deeper
// one carries on from the boxes kept at the last depth limit.  One thread at a time.
class ColorSubdivider {
public:
    ColorSubdivider();
    ~ColorSubdivider();
    ColorSubdivider(const ColorSubdivider&) = delete;
    ColorSubdivider& operator=(const ColorSubdivider&) = delete;

    // The whole subdivision from the full colour cube: `palette` receives exactly
    // 2^depth boxes in depth-first order (lower half first) and each of the 65536
    // `cells` its label, width 1 and cleared flags.  A depth outside 0 to
    // kMaxSubdivisionDepth raises ResultError(kInvalidArg).  The result is the
    // same whatever is reused; the return value says what was.
    //
    // A child box is its parent cut by a plane, so each box is measured over the
    // pixels of its parent only (the pixels on the plane belong to both halves),
    // and every pixel is labelled once: the last box holding it is reached by
    // taking the upper half whenever the pixel lies in it.
    //
    // `labels`, when given, receives the 65536 labels once more, two bytes each,
    // for a stage that scans them; such a stage may pass no `cells` and write its
    // cells once, when their other fields are known.
    SubdivisionReuse Subdivide(const std::uint8_t* source, int depth, ChannelWeights weights,
                               GrowableArray<ColorBox>& palette, PixelCell* cells, std::uint16_t* labels = nullptr);

private:
    struct State;
    std::unique_ptr<State> state;
};

// The same subdivision by a subdivider of its own, which reuses nothing.
void Subdivide(const std::uint8_t* source, int depth, ChannelWeights weights, GrowableArray<ColorBox>& palette,
               PixelCell* cells, std::uint16_t* labels = nullptr);

}  // namespace kanvo
