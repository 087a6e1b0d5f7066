#include "scene/composition.h"

#include <algorithm>
#include <cmath>

#include "present/sprite_geometry.h"

namespace kanvo {

namespace {

SpriteDraw Translated(const Rect& source, double x, double y)
{
    return SpriteDraw{source, SpriteTransform{1.0f, 1.0f, static_cast<float>(x), static_cast<float>(y)}};
}

}  // namespace

int CanvasScaleFor(bool sharp, int height) noexcept
{
    int scale = 1;
    while (sharp && scale < 8 && 2 * scale * kCanvasSize <= height) scale *= 2;
    return scale;
}

Composition Compose(const CompositionInput& in)
{
    Composition c;
    c.canvasSize = in.canvasSize;
    if (in.displayWidth == 0.0f || in.displayHeight == 0.0f || in.viewportWidth == 0 || in.viewportHeight == 0) {
        return c;
    }
    c.visible = true;
    const float w = static_cast<float>(in.viewportWidth);
    const float h = static_cast<float>(in.viewportHeight);
    const float kw = w / in.displayWidth;
    const float kh = h / in.displayHeight;
    const float k = kw < kh ? kw : kh;  // equal ratios take the height's
    const float dw = k * in.displayWidth;
    const float dh = k * in.displayHeight;
    c.displayRectWidth = dw;
    c.displayRectHeight = dh;

    // Each view value rounded on its own: the source may end one texel past the
    // canvas, which the presenter samples as the edge.  A view without area (it
    // cannot come from the stages) is drawn as one texel rather than divided by 0.
    const int vx = static_cast<int>(in.viewX + 0.5f);
    const int vy = static_cast<int>(in.viewY + 0.5f);
    const int vw = std::max(1, static_cast<int>(in.viewWidth + 0.5f));
    const int vh = std::max(1, static_cast<int>(in.viewHeight + 0.5f));

    const std::uint32_t wh = in.viewportWidth / 2;
    const std::uint32_t hh = in.viewportHeight / 2;
    const float left = static_cast<float>(wh) - dw / 2.0f;
    const float top = static_cast<float>(hh) - dh / 2.0f;
    c.left = left;
    c.top = top;
    c.canvas = SpriteDraw{Rect{vx, vy, vx + vw, vy + vh},
                          SpriteTransform{dw / static_cast<float>(vw), dh / static_cast<float>(vh), left, top}};

    // The bar's top row: H - 20 as an unsigned 32-bit value, so that a viewport
    // under 20 rows puts the bar far below the screen.
    const double y = static_cast<double>(in.viewportHeight - 20u) + in.barOffset;
    const double p = in.progress;
    const int v = static_cast<int>(dw - 40.0f);  // the track's length, truncated
    const double done = static_cast<double>(v) * p;
    c.bar[0] = Translated(kBarLeftEnd, left, y);
    c.bar[1] = Translated(kBarRightEnd, static_cast<double>(wh) + dw / 2.0f - 20.0f, y);
    c.bar[2] =
        SpriteDraw{kBarDoneTrack, SpriteTransform{static_cast<float>(done), 1.0f, left + 20.0f, static_cast<float>(y)}};
    c.bar[3] = SpriteDraw{kBarRemainingTrack,
                          SpriteTransform{static_cast<float>((1.0 - p) * v), 1.0f,
                                          static_cast<float>(left + 20.0 + done + 1.0), static_cast<float>(y)}};
    c.bar[4] = Translated(kBarKnob, left + 10.0 + done, y);
    return c;
}

CompositionKey KeyOf(const Composition& composition)
{
    CompositionKey key;
    key.visible = composition.visible;
    if (!composition.visible) return key;
    key.rects[0] = composition.canvas.source;
    key.rects[1] = SpriteDestination(composition.canvas.source, composition.canvas.transform);
    for (std::size_t i = 0; i < composition.bar.size(); ++i) {
        key.rects[2 + 2 * i] = composition.bar[i].source;
        key.rects[3 + 2 * i] = SpriteDestination(composition.bar[i].source, composition.bar[i].transform);
    }
    return key;
}

namespace {

bool Empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

Rect Union(const Rect& a, const Rect& b)
{
    if (Empty(a)) return Empty(b) ? Rect{} : b;
    if (Empty(b)) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

Rect Intersection(const Rect& a, const Rect& b)
{
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return Empty(r) ? Rect{} : r;
}

// The destination pixels [first, last) along one axis whose sample position
// reaches texels [t0, t1): the presenters sample destination pixel X at
// cut0 + (X + 0.5 - d0) * step, and a bilinear sample at u reads the texels
// floor(u - 0.5) and the one after it, so texel t is read for u in
// [t - 0.5, t + 1.5), and [t0, t1) for u in [t0 - 0.5, t1 + 0.5).  The scaler
// steps u in 16.16 fixed point with the step cut to a 65536th of a texel, so at
// the n-th pixel of the draw its u strays by under (n + 1) / 65536 texels from
// the exact one: the reach is widened by that, and one pixel of slack on each
// side covers the rounding here.  The canvas's last texel is repeated past its
// edge (and the first before it): a change there reaches the end of the draw.
// `size` is the canvas's texels a side.
void AxisArea(int t0, int t1, int size, int cut0, int cut1, int d0, int d1, int& first, int& last)
{
    const double step = static_cast<double>(cut1 - cut0) / static_cast<double>(d1 - d0);
    const double stray = static_cast<double>(d1 - d0 + 1) / 65536.0;
    const double u0 = static_cast<double>(t0) - 0.5 - stray;
    const double u1 = static_cast<double>(t1) + 0.5 + stray;
    const double x0 = t0 <= 0 ? d0 : std::floor(d0 + (u0 - cut0) / step - 0.5) - 1.0;
    const double x1 = t1 >= size ? d1 : std::ceil(d0 + (u1 - cut0) / step - 0.5) + 1.0;
    first = static_cast<int>(std::clamp(x0, static_cast<double>(d0), static_cast<double>(d1)));
    last = static_cast<int>(std::clamp(x1, static_cast<double>(d0), static_cast<double>(d1)));
}

}  // namespace

Rect ScreenAreaOfTexels(const Composition& composition, const Rect& texels)
{
    if (!composition.visible || Empty(texels)) return Rect{};
    const Rect& source = composition.canvas.source;
    // The source as the presenters cut it: to the canvas and its repeated edge.
    const int size = composition.canvasSize;
    const Rect cut{std::max(source.left, 0), std::max(source.top, 0), std::min(source.right, size + 1),
                   std::min(source.bottom, size + 1)};
    const Rect to = SpriteDestination(source, composition.canvas.transform);
    if (Empty(cut) || Empty(to)) return Rect{};
    Rect area;
    AxisArea(texels.left, texels.right, size, cut.left, cut.right, to.left, to.right, area.left, area.right);
    AxisArea(texels.top, texels.bottom, size, cut.top, cut.bottom, to.top, to.bottom, area.top, area.bottom);
    return Empty(area) ? Rect{} : area;
}

std::optional<std::vector<Rect>> DamageBetween(const CompositionKey& shown, const Composition& next,
                                               const std::vector<Rect>& texels, int viewportWidth, int viewportHeight)
{
    const CompositionKey key = KeyOf(next);
    if (!shown.visible || !key.visible) {
        if (!shown.visible && !key.visible) return std::vector<Rect>{};  // black before and after
        return std::nullopt;
    }
    if (shown.rects[0] != key.rects[0] || shown.rects[1] != key.rects[1]) {
        return std::nullopt;  // the canvas is drawn elsewhere or at another scale
    }
    const Rect screen{0, 0, viewportWidth, viewportHeight};
    std::vector<Rect> areas;
    areas.reserve(texels.size() + 1);
    for (const Rect& r : texels) {
        const Rect area = Intersection(ScreenAreaOfTexels(next, r), screen);
        if (!Empty(area)) areas.push_back(area);
    }
    for (std::size_t i = 2; i < key.rects.size(); i += 2) {
        if (shown.rects[i] != key.rects[i] || shown.rects[i + 1] != key.rects[i + 1]) {
            // A piece of the bar moved: its strip is drawn again, old and new places.
            Rect strip{};
            for (std::size_t j = 3; j < key.rects.size(); j += 2) {
                strip = Union(strip, Union(shown.rects[j], key.rects[j]));
            }
            strip = Intersection(strip, screen);
            if (!Empty(strip)) areas.push_back(strip);
            break;
        }
    }
    return areas;
}

}  // namespace kanvo
