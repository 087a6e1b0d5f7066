#include "engine/stroke_stage.h"

namespace kanvo {

Rect& CStrokeStage::GetBounds(Rect& bounds) const
{
    bounds = kWholeCanvas;
    return bounds;
}

void ApplyLineWidth(ILine& line, float width)
{
    if (line.GetWidth() == width) {
        return;
    }
    line.End();
    ThrowIfFailed(line.SetWidth(width), "line drawer SetWidth");
    line.Begin();
}

void DrawSegment(ILine& line, Vec2 p0, Vec2 p1, std::uint32_t argb)
{
    const Vec2 points[2] = {p0, p1};
    ThrowIfFailed(line.Draw(points, 2, argb), "line drawer Draw");
}

}  // namespace kanvo
