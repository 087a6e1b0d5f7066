// Where a sprite draw lands: the source rectangle placed at the origin, scaled and
// then translated, rounded to whole pixels.  The presenters hand the renderer
// exactly this rectangle, so comparing it tells whether two frames put the same
// pixels on the screen.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "present/presenter.h"

namespace kanvo {

// Destinations are clamped to this many pixels either side of the origin: far
// beyond any screen, and safely inside 32-bit integers.
inline constexpr double kSpriteCoordinateLimit = 1 << 28;

inline int SnapSpriteCoordinate(double value)
{
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::lround(std::clamp(value, -kSpriteCoordinateLimit, kSpriteCoordinateLimit)));
}

// The destination of `source` drawn through `transform`.  Both edges are rounded
// (not the width), so pieces that meet in floating point meet on the screen.  A
// negative scale gives an empty or inverted rectangle; the presenters draw nothing
// for a rectangle without area.
inline Rect SpriteDestination(const Rect& source, const SpriteTransform& transform)
{
    const double width = static_cast<double>(source.right) - source.left;
    const double height = static_cast<double>(source.bottom) - source.top;
    const double left = transform.translateX;
    const double top = transform.translateY;
    return Rect{SnapSpriteCoordinate(left), SnapSpriteCoordinate(top),
                SnapSpriteCoordinate(left + width * static_cast<double>(transform.scaleX)),
                SnapSpriteCoordinate(top + height * static_cast<double>(transform.scaleY))};
}

inline bool HasArea(const Rect& r) { return r.right > r.left && r.bottom > r.top; }

}  // namespace kanvo
