#include "scene/composition.h"

#include <algorithm>

#include "present/sprite_geometry.h"

namespace kanvo {

namespace {

SpriteDraw Translated(const Rect& source, double x, double y)
{
    return SpriteDraw{source, SpriteTransform{1.0f, 1.0f, static_cast<float>(x), static_cast<float>(y)}};
}

}  // namespace

Composition Compose(const CompositionInput& in)
{
    Composition c;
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

}  // namespace kanvo
