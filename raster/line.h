// The line drawer: draws wide line segments into the current render target.
// Calls between Begin and End form one batch; changing the width needs the batch
// ended and begun again.  Operations return a result code.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/result.h"

namespace kanvo {

class ILine {
public:
    virtual ~ILine() = default;
    virtual HRESULT Begin() = 0;
    virtual HRESULT End() = 0;
    virtual float GetWidth() const = 0;
    // A negative or non-finite width fails with kInvalidArg.
    virtual HRESULT SetWidth(float width) = 0;
    // Draws a line strip through `count` points in the colour 0xAARRGGBB; this
    // drawer accepts only strips of exactly two points (kInvalidArg otherwise).
    virtual HRESULT Draw(const Vec2* points, std::uint32_t count, std::uint32_t argb) = 0;
};

}  // namespace kanvo
