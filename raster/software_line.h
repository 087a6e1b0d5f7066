// The line drawer in software: draws each two-point strip straight into a Surface,
// blended by the colour's alpha.  Begin and End only mark batches (pixels land at
// Draw time, so there is nothing to flush); they are counted, with SetWidth and
// Draw, so that callers' batching can be checked.  A caller that draws many strokes
// on a scaled target can have them held and drawn together, in bands of rows on
// the process's band threads (HoldStrokes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "raster/line.h"
#include "raster/surface.h"

namespace kanvo {

// The texels changed on a width x height target.  While they are few, kept as
// disjoint rectangles, exactly as added: a rectangle that overlaps another, or
// that would cost no more to draw joined with it than apart (counting the
// filter's reach of a texel around each), is joined with it.  Past kMaxRects
// rectangles, kept as a mask of kTileSize x kTileSize texel tiles instead: coarser,
// and bounded however many strokes there are.
class TileDamage {
public:
    static constexpr int kTileSize = 4;
    static constexpr std::size_t kMaxRects = 96;

    TileDamage() = default;
    TileDamage(int width, int height);

    // Adds `texels` (clipped to the target; empty adds nothing).
    void Add(const Rect& texels) noexcept;
    void AddAll() noexcept;
    void Clear() noexcept;
    bool IsEmpty() const noexcept { return kept == 0 && marked == 0; }
    // The damage as disjoint texel rectangles inside the target: the rectangles
    // kept, or the marked tiles' runs along each row of tiles, a run joined with
    // the same run on the rows below.
    std::vector<Rect> Rects() const;

private:
    void MarkTiles(const Rect& texels) noexcept;

    int width = 0;
    int height = 0;
    int columns = 0;
    int rows = 0;
    // The first `kept` are the rectangles while there are few; once `coarse`, the
    // tiles hold everything.
    std::array<Rect, kMaxRects> exact{};
    std::size_t kept = 0;
    bool coarse = false;
    std::vector<std::uint8_t> tiles;
    std::size_t marked = 0;
};

class SoftwareLine : public ILine {
public:
    // The largest scale a target is drawn at.
    static constexpr int kMaxScale = 8;

    explicit SoftwareLine(Surface* target = nullptr, int scale = 1) { SetTarget(target, scale); }

    // The surface that Draw writes to; not owned.  Null leaves Draw with nowhere to
    // draw (it fails with kFail).  The damage starts empty.  With a `scale` above 1
    // (clamped to 1..kMaxScale) the target holds scale x scale texels for each
    // texel of the coordinates Draw is given, and every stroke is drawn that many
    // times larger: end points times the scale (see Draw) and the width times it.
    void SetTarget(Surface* target, int scale = 1);
    Surface* GetTarget() const noexcept { return target_; }
    int GetScale() const noexcept { return scale_; }

    // Lenient batching: Begin inside a batch, End outside one and Draw outside one
    // all succeed; Draw always draws at once (but see HoldStrokes).
    HRESULT Begin() override;
    HRESULT End() override;
    float GetWidth() const override { return width_; }
    // A negative or non-finite width fails with kInvalidArg and keeps the width.
    HRESULT SetWidth(float width) override;
    // Exactly two points (kInvalidArg otherwise, or for null points).  Points that are
    // not finite, a zero-length segment and a zero width draw nothing and succeed.
    // At scale k the point (x, y) lands on the target at (x k + (k - 1) / 2,
    // y k + (k - 1) / 2), so that the k x k texels of an unscaled texel sample it
    // about its centre.
    HRESULT Draw(const Vec2* points, std::uint32_t count, std::uint32_t argb) override;

    bool IsInBatch() const noexcept { return inBatch_; }

    // From HoldStrokes to DrawHeldStrokes, Draw on a target at a scale above 1
    // only records its stroke (its work and damage count at once), and
    // DrawHeldStrokes draws them all: the rows of the target shared out between
    // the band threads, each texel taking the strokes one by one in their order,
    // so the texels are those of drawing each at once.  Some thousands are held
    // at most (then drawn on the way); SetTarget draws them too, on the target
    // they were meant for.
    void HoldStrokes() noexcept { holding_ = true; }
    void DrawHeldStrokes() noexcept;

    // Every call is counted, failed ones too.  64 bits: a saver runs for days.
    std::uint64_t GetBeginCount() const noexcept { return beginCount_; }
    std::uint64_t GetEndCount() const noexcept { return endCount_; }
    std::uint64_t GetSetWidthCount() const noexcept { return setWidthCount_; }
    std::uint64_t GetDrawCount() const noexcept { return drawCount_; }
    // The work of the strokes drawn so far: for each, the texels of its bounding
    // box on the unscaled target plus one a row and a stroke's setup, a bound on
    // what rasterising it costs at scale 1.
    // Callers budget their drawing with it; it depends only on the strokes, the
    // same at every scale, so that a budget keeps the painting's pace.
    std::uint64_t GetWork() const noexcept { return work_; }
    // The texels the strokes drawn since the last ClearDamage changed, in texels
    // of the unscaled target (texel (x, y) standing for the scale x scale texels
    // from (x, y) x scale on): for each stroke, the box of the texels it blended,
    // out to whole unscaled texels.
    const TileDamage& GetDamage() const noexcept { return damage_; }
    void ClearDamage() noexcept { damage_.Clear(); }

private:
    Surface* target_;
    int scale_ = 1;
    int unscaledWidth_ = 0;
    int unscaledHeight_ = 0;
    float width_ = 1.0f;
    bool inBatch_ = false;
    std::uint64_t beginCount_ = 0;
    std::uint64_t endCount_ = 0;
    std::uint64_t setWidthCount_ = 0;
    std::uint64_t drawCount_ = 0;
    std::uint64_t work_ = 0;
    TileDamage damage_;

    // The strokes held and not drawn yet, on the target, in order.
    struct HeldStroke {
        double x0;
        double y0;
        double x1;
        double y1;
        double w;
        std::uint32_t argb;
    };
    static constexpr std::size_t kMaxHeld = 4096;
    std::vector<HeldStroke> held_;
    std::uint64_t heldTexels_ = 0;  // the texels of their boxes
    bool holding_ = false;
    static void DrawHeldBand(void* context, int band, int bands);
};

// The texels a stroke p0-p1 of `lineWidth` can touch on a `width` x `height`
// target: the box of its end points widened by half the width on every side,
// out to whole texels, clipped to the target.  Empty when nothing would be drawn.
Rect StrokeBox(Vec2 p0, Vec2 p1, float lineWidth, int width, int height) noexcept;

// The work unit of SoftwareLine::GetWork for one stroke: the texels of the box
// around p0 and p1 widened by half the width, clipped to a `width` x `height`
// target, plus one a row, plus the setup of a stroke.  0 when nothing would be
// drawn.
std::uint64_t StrokeWork(Vec2 p0, Vec2 p1, float lineWidth, int width, int height) noexcept;

// Blends the line p0-p1 of the given width into `target` with the colour `argb`
// (0xAARRGGBB).  The line is the quad p0 +- n * width / 2, p1 +- n * width / 2, with n
// the unit normal of p0-p1, and no caps.  Non-finite points or width, a width that is
// not positive and a zero-length segment draw nothing.  Returns the bounding box of
// the texels blended (empty when none were), inside StrokeBox's.
Rect RasterizeLine(Surface& target, Vec2 p0, Vec2 p1, float width, std::uint32_t argb) noexcept;

}  // namespace kanvo
