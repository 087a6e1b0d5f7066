/*
 * Turns rectangles, frames, strokes and laid-out text into one flat list of triangle corners,
 * three vertices per triangle. Shapes pass through Solid, which gives each corner the coordinates
 * of the atlas's white block, while Text appends glyph quads with atlas coordinates of their own.
 * Both land in the same buffer in call order. Reset supplies the white coordinates, so it has to
 * come before the first shape of a frame.
 */
#include "ui/draw_list.h"

#include <cmath>

namespace kanvo {

std::uint32_t MeanColor(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) noexcept
{
    std::uint32_t mean = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Four channels add up to at most 1020, and (1020 + 2) / 4 is still 255, so a channel
        // cannot carry into its neighbour. The + 2 rounds to nearest: 0, 0, 0 and 255 give 257 / 4
        // = 64.
        const std::uint32_t sum =
            ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
        mean |= ((sum + 2) / 4) << shift;
    }
    return mean;
}

void DrawList::Gradient(const Rect& rect, std::uint32_t topLeft, std::uint32_t topRight, std::uint32_t bottomLeft,
                        std::uint32_t bottomRight)
{
    const float l = static_cast<float>(rect.left);
    const float t = static_cast<float>(rect.top);
    const float r = static_cast<float>(rect.right);
    const float b = static_cast<float>(rect.bottom);
    // With equal corners there is nothing to blend, so two triangles do instead of four. FillRect
    // always takes this path.
    if (topLeft == topRight && topLeft == bottomLeft && topLeft == bottomRight) {
        Solid({l, t}, topLeft), Solid({r, t}, topLeft), Solid({r, b}, topLeft);
        Solid({l, t}, topLeft), Solid({r, b}, topLeft), Solid({l, b}, topLeft);
        return;
    }
    // Halved as floats, so an odd size keeps its true centre: edges 0 and 5 meet at 2.5.
    const Vec2 middle{(l + r) / 2, (t + b) / 2};
    const std::uint32_t mean = MeanColor(topLeft, topRight, bottomLeft, bottomRight);
    Solid({l, t}, topLeft), Solid({r, t}, topRight), Solid(middle, mean);
    Solid({r, t}, topRight), Solid({r, b}, bottomRight), Solid(middle, mean);
    Solid({r, b}, bottomRight), Solid({l, b}, bottomLeft), Solid(middle, mean);
    Solid({l, b}, bottomLeft), Solid({l, t}, topLeft), Solid(middle, mean);
}

void DrawList::Frame(const Rect& rect, int width, std::uint32_t argb)
{
    FillRect({rect.left, rect.top, rect.right, rect.top + width}, argb);
    FillRect({rect.left, rect.bottom - width, rect.right, rect.bottom}, argb);
    // The sides stop short of the top and bottom strips, so no corner pixel is covered twice,
    // which would show with a translucent colour. For a rect from 0 to 50 in height and a width of
    // 2 they run from 2 to 48.
    FillRect({rect.left, rect.top + width, rect.left + width, rect.bottom - width}, argb);
    FillRect({rect.right - width, rect.top + width, rect.right, rect.bottom - width}, argb);
}

void DrawList::Triangle(Vec2 a, Vec2 b, Vec2 c, std::uint32_t argb) { Solid(a, argb), Solid(b, argb), Solid(c, argb); }

void DrawList::Stroke(Vec2 a, Vec2 b, float width, std::uint32_t argb)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A stroke without length has no direction, and the divisions below would be by zero.
    if (length <= 0.0f) return;
    // (nx, ny) is perpendicular to the stroke and half its width long. From (0, 0) to (10, 0) with
    // width 4 it is (0, 2), so the corners lie at y = 2 and y = -2. The ends are cut flush at a
    // and b.
    const float nx = -dy / length * width / 2;
    const float ny = dx / length * width / 2;
    const Vec2 p0{a.x + nx, a.y + ny};
    const Vec2 p1{b.x + nx, b.y + ny};
    const Vec2 p2{b.x - nx, b.y - ny};
    const Vec2 p3{a.x - nx, a.y - ny};
    Triangle(p0, p1, p2, argb);
    Triangle(p0, p2, p3, argb);
}

void DrawList::Text(const TextRun& run, int x, int y, std::uint32_t argb)
{
    constexpr float kTexel = 1.0f / kAtlasSize;
    for (const PlacedGlyph& glyph : run.glyphs) {
        const float l = static_cast<float>(x + glyph.x);
        const float t = static_cast<float>(y + glyph.y);
        // The quad is as many pixels wide and high as its atlas box has texels, so glyphs are
        // drawn unscaled.
        const float r = l + static_cast<float>(glyph.width);
        const float b = t + static_cast<float>(glyph.height);
        const float u0 = static_cast<float>(glyph.atlasX) * kTexel;
        const float v0 = static_cast<float>(glyph.atlasY) * kTexel;
        const float u1 = static_cast<float>(glyph.atlasX + glyph.width) * kTexel;
        const float v1 = static_cast<float>(glyph.atlasY + glyph.height) * kTexel;
        vertices.push_back({l, t, argb, u0, v0});
        vertices.push_back({r, t, argb, u1, v0});
        vertices.push_back({r, b, argb, u1, v1});
        vertices.push_back({l, t, argb, u0, v0});
        vertices.push_back({r, b, argb, u1, v1});
        vertices.push_back({l, b, argb, u0, v1});
    }
}

}  // namespace kanvo
