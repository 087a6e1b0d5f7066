// The device the scene and the dialog draw through: textures, clearing, the
// viewport, sprite draws of a texture's rectangle through a scale-then-translate
// transform, coloured or textured triangles, clip rectangles and presentation.
// One implementation stands on SDL's 2D renderer (accelerated on a window, or the
// software renderer into a memory surface for tools and tests); tests also use a
// recording one.  Every operation runs on the main thread.  A failing operation
// raises ResultError with its code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/geometry.h"

namespace kanvo {

// A texture of the device.  Opaque textures ignore the top byte of their texels;
// textures with alpha blend source alpha over inverse source alpha.
class PresenterTexture {
public:
    virtual ~PresenterTexture() = default;
    virtual int Width() const noexcept = 0;
    virtual int Height() const noexcept = 0;
};

enum class TextureUse {
    kStreamingOpaque,  // re-filled often from a surface (the canvas); top byte unused
    kStaticAlpha,      // filled once, with alpha (the bar image, glyph atlases)
};

// Scale about the origin, then translate: a point (x, y) lands at
// (x * scaleX + translateX, y * scaleY + translateY).
struct SpriteTransform {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float translateX = 0.0f;
    float translateY = 0.0f;
};

// A vertex of a triangle list: screen position, colour (0xAARRGGBB) and texture
// coordinates (0..1; ignored when no texture is given).
struct PresenterVertex {
    float x;
    float y;
    std::uint32_t argb;
    float u;
    float v;
};

struct ViewportSize {
    int width = 0;
    int height = 0;
};

class Presenter {
public:
    virtual ~Presenter() = default;

    // A width x height texture of the given use.
    virtual std::unique_ptr<PresenterTexture> CreateTexture(int width, int height, TextureUse use) = 0;
    // Replaces every texel of `texture` with `texels` (0xAARRGGBB, `pitch` texels
    // from one row to the next).
    virtual void UpdateTexture(PresenterTexture& texture, const std::uint32_t* texels, int pitch) = 0;
    // Replaces the texels of `texture` inside `areas` (texel rectangles, clipped to
    // the texture) with those at the same places of `texels` (the whole texture's,
    // as UpdateTexture takes them); the others keep theirs.  By default the whole
    // texture is replaced.
    virtual void UpdateTextureAreas(PresenterTexture& texture, const std::uint32_t* texels, int pitch,
                                    const std::vector<Rect>& areas)
    {
        (void)areas;
        UpdateTexture(texture, texels, pitch);
    }

    // The size of the area drawn into (the window's client area or the memory
    // surface), in pixels.
    virtual ViewportSize Viewport() const = 0;
    // Fills the whole target with `argb`.
    virtual void Clear(std::uint32_t argb) = 0;
    // Draws the `source` rectangle of `texture` (texels) from the origin through
    // `transform`, with linear filtering clamped at the texture's edges.
    virtual void DrawSprite(const PresenterTexture& texture, const Rect& source, const SpriteTransform& transform) = 0;
    // Draws `count` vertices as a list of triangles, textured with `texture` (its
    // texels multiplied by the vertex colours) or untextured when it is null.
    virtual void DrawTriangles(const PresenterVertex* vertices, int count, const PresenterTexture* texture) = 0;
    // Limits drawing to `clip` (pixels), or lifts the limit when it is null.
    virtual void SetClip(const Rect* clip) = 0;
    // Shows what was drawn since the last presentation.
    virtual void Present() = 0;

    // Whether the target keeps the pixels of the frame last presented, so that the
    // next frame may redraw only a part of it (and show only that part): true on
    // the software renderer, false where every frame starts from an undefined back
    // buffer (an accelerated renderer) or the target was made anew (a resize).
    virtual bool KeepsFrame() { return false; }
    // Limits drawing to the union of `clip` (pixels; an empty list: nothing is
    // drawn); SetClip(nullptr) lifts it.  Presenters without such clips draw
    // inside the rectangles' bounding box, which holds them.
    virtual void SetClipRects(const std::vector<Rect>& clip);
    // The next Present need show only `areas` (pixels): nothing outside them was
    // drawn since the last presentation.  An empty list shows nothing new.
    virtual void PresentOnly(const std::vector<Rect>& areas) { (void)areas; }
};

// The smallest rectangle holding every one of `rects` with area (empty: none).
inline Rect BoundsOf(const std::vector<Rect>& rects)
{
    Rect bounds{};
    bool any = false;
    for (const Rect& r : rects) {
        if (r.right <= r.left || r.bottom <= r.top) continue;
        if (!any) {
            bounds = r;
            any = true;
            continue;
        }
        bounds.left = r.left < bounds.left ? r.left : bounds.left;
        bounds.top = r.top < bounds.top ? r.top : bounds.top;
        bounds.right = r.right > bounds.right ? r.right : bounds.right;
        bounds.bottom = r.bottom > bounds.bottom ? r.bottom : bounds.bottom;
    }
    return bounds;
}

inline void Presenter::SetClipRects(const std::vector<Rect>& clip)
{
    const Rect bounds = BoundsOf(clip);
    SetClip(&bounds);
}

}  // namespace kanvo
