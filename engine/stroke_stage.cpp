/*
 * Turns stroke records into line-drawer calls: both record helpers set the width first, then
 * convert their integer ends to floats and pass them to DrawSegment. A failed drawer call leaves
 * as an exception.
 */
#include "engine/stroke_stage.h"

#include "core/random.h"
#include "engine/preparation_scratch.h"

namespace kanvo {

void CStrokeStage::Prepare(const std::uint8_t* source)
{
    // Destroyed when this call returns, so a stage must not keep pointers into it.
    PreparationScratch scratch;
    Build(source, scratch);
}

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
    // Callers must have a batch open, since the width changes between End and Begin.
    line.End();
    ThrowIfFailed(line.SetWidth(width), "line drawer SetWidth");
    line.Begin();
}

void DrawSegment(ILine& line, Vec2 p0, Vec2 p1, std::uint32_t argb)
{
    const Vec2 points[2] = {p0, p1};
    ThrowIfFailed(line.Draw(points, 2, argb), "line drawer Draw");
}

void DrawJitteredStroke(ILine& line, float width, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                        std::uint32_t argb)
{
    ApplyLineWidth(line, width);
    Random& random = ThreadRandom();
    // Separate statements keep the draws in the order x0, y0, x1, y1.
    const int jx0 = JitterDraw(random);
    const int jy0 = JitterDraw(random);
    const int jx1 = JitterDraw(random);
    const int jy1 = JitterDraw(random);
    DrawSegment(line, Vec2{static_cast<float>(x0 + jx0), static_cast<float>(y0 + jy0)},
                Vec2{static_cast<float>(x1 + jx1), static_cast<float>(y1 + jy1)}, argb);
}

void DrawShiftedStroke(ILine& line, float width, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                       std::uint32_t argb)
{
    ApplyLineWidth(line, width);
    // 0.5 is a double, so the sum is formed in double and then narrowed: x0 = 10 becomes 10.5,
    // while y0 = 10 stays 10.
    DrawSegment(line, Vec2{static_cast<float>(x0 + 0.5), static_cast<float>(y0)},
                Vec2{static_cast<float>(x1 + 0.5), static_cast<float>(y1)}, argb);
}

}  // namespace kanvo
