// The vertices of one dialog frame: solid shapes, gradients and glyphs, all
// textured from the glyph atlas (solid shapes sample its white block), so that a
// frame is one draw call. The buffer keeps its capacity from frame to frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "present/presenter.h"
#include "ui/text.h"

namespace kanvo {

class DrawList {
public:
    void Reset(float whiteU, float whiteV) noexcept
    {
        vertices.clear();
        this->whiteU = whiteU;
        this->whiteV = whiteV;
    }

    void FillRect(const Rect& rect, std::uint32_t argb) { Gradient(rect, argb, argb, argb, argb); }
    // Corners top-left, top-right, bottom-left, bottom-right; drawn as four
    // triangles around the middle, whose colour is the mean of the corners, so the
    // blend follows both diagonals alike.
    void Gradient(const Rect& rect, std::uint32_t topLeft, std::uint32_t topRight, std::uint32_t bottomLeft,
                  std::uint32_t bottomRight);
    // A frame `width` pixels wide just inside `rect`.
    void Frame(const Rect& rect, int width, std::uint32_t argb);
    void Triangle(Vec2 a, Vec2 b, Vec2 c, std::uint32_t argb);
    // A straight stroke from a to b, `width` pixels wide.
    void Stroke(Vec2 a, Vec2 b, float width, std::uint32_t argb);
    // The glyphs of `run` with the run's origin at (x, y).
    void Text(const TextRun& run, int x, int y, std::uint32_t argb);

    const std::vector<PresenterVertex>& Vertices() const noexcept { return vertices; }

private:
    void Solid(Vec2 p, std::uint32_t argb) { vertices.push_back({p.x, p.y, argb, whiteU, whiteV}); }

    std::vector<PresenterVertex> vertices;
    float whiteU = 0.0f;
    float whiteV = 0.0f;
};

// The mean of four colours, channel by channel.
std::uint32_t MeanColor(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) noexcept;

}  // namespace kanvo
