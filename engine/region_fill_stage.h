// The region fill: the picture reduced to 2^depth colour boxes, every connected
// piece of a box's region given a stroke width from its size, and the regions
// filled box by box, largest first, with short translucent strokes that run
// mostly along the rising diagonal and stop at the region's edge.
#pragma once

#include <array>
#include <cstdint>

#include "core/growable_array.h"
#include "core/random.h"
#include "engine/color_subdivision.h"
#include "engine/fill_widths.h"
#include "engine/stage_storage.h"
#include "engine/stroke_stage.h"

namespace kanvo {

struct FillStroke {
    std::int32_t x0, y0;  // start pixel
    std::int32_t x1, y1;  // end pixel
    std::int32_t box;     // palette index: the stroke takes the box's mean colour
    std::int32_t size;    // 1 to 9, the width of the start pixel's cell
    friend bool operator==(const FillStroke&, const FillStroke&) = default;
};

// The end of a stroke walk from (px, py) in the direction (dx, dy) through the
// pixels labelled `box` (`labels`: 65536 labels, index y * 256 + x): the first
// position, by repeated addition of the direction, that leaves the canvas or the
// region, or the position after `limit` steps.  Positions are truncated toward zero.
template <typename Label>
void WalkStroke(const Label* labels, int box, int px, int py, double dx, double dy, int limit, std::int32_t& endX,
                std::int32_t& endY)
{
    double x = px, y = py;
    int n = 0;
    while (x >= 0.0 && x < 256.0 && y >= 0.0 && y < 256.0 &&
           static_cast<int>(labels[static_cast<int>(y) * 256 + static_cast<int>(x)]) == box) {
        ++n;
        x += dx;
        y += dy;
        if (n == limit) {
            break;
        }
    }
    endX = static_cast<std::int32_t>(x);
    endY = static_cast<std::int32_t>(y);
}

// The stroke angles: base pi/4 (direction 0 to 999) or 3pi/4 (1000 to 1999) plus
// (k x 0.001 - 0.5) x 0.5 for k = direction % 1000, as their cosine and sine.
void StrokeAngleStep(int direction, double& dx, double& dy);

// WalkStroke along stroke angle `direction` (0 to 1999) with a limit from 1 to 39,
// the form the stage uses, for a start that lies in the region (label `box`).
void WalkStrokeAngle(const std::uint16_t* labels, int box, int px, int py, int direction, int limit, std::int32_t& endX,
                     std::int32_t& endY);

class CRegionFillStage : public CStrokeStage, public StoredInRecordBlocks {
public:
    static constexpr std::uint32_t kAlpha = 0x80;
    // The step count reported before preparation: the most strokes possible.
    static constexpr int kProvisionalSteps = 65536;

    // `depth` from 0 to kMaxSubdivisionDepth, else ResultError(kInvalidArg).
    CRegionFillStage(int depth, bool startJitter);

    bool IsPrepared() const override { return preparedFlag.IsSet(); }
    void DrawStep(ILine& line) override;
    bool IsFinished() const override;
    int GetStepCount() const override;
    int GetStepsDone() const override { return stepsDone; }

    // Read access to the prepared data (only after IsPrepared).
    int Depth() const { return depth; }
    bool HasStartJitter() const { return startJitter; }
    const GrowableArray<ColorBox>& Palette() const { return palette; }
    const GrowableArray<FillStroke>& Strokes() const { return strokes; }
    const PixelCell* Cells() const { return cells.data(); }

private:
    void Build(const std::uint8_t* source, PreparationScratch& scratch) override;
    struct PendingStroke;
    struct Scratch;

    void OrderBoxes(Random& random);
    void AssignWidths(Scratch& scratch);
    static void BuildScanTable(Scratch& scratch, Random& random);
    void EmitStrokes(Scratch& scratch, Random& random);
    void EmitBoxStrokes(int box, Scratch& scratch, const std::uint32_t* candidates, int count, Random& random);

    bool startJitter;
    PreparedFlag preparedFlag;
    std::int32_t depth;
    GrowableArray<ColorBox> palette;
    std::array<PixelCell, kCanvasPixels> cells{};
    GrowableArray<FillStroke> strokes;
    std::int32_t stepsDone = 0;
};

}  // namespace kanvo
