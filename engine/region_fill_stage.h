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
#include "engine/fill_walks.h"
#include "engine/fill_widths.h"
#include "engine/stage_storage.h"
#include "engine/stroke_stage.h"

namespace kanvo {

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
    struct Scratch;

    void OrderBoxes(Random& random);
    void AssignWidths(Scratch& scratch);
    static void BuildScanTable(Scratch& scratch, Random& random);
    void EmitStrokes(const StrokeWalker& walker, Scratch& scratch, Random& random);
    void EmitBoxStrokes(int box, const std::uint32_t* starts, int count, const StrokeWalker& walker, Scratch& scratch,
                        Random& random);

    bool startJitter;
    PreparedFlag preparedFlag;
    std::int32_t depth;
    GrowableArray<ColorBox> palette;
    std::array<PixelCell, kCanvasPixels> cells{};
    GrowableArray<FillStroke> strokes;
    std::int32_t stepsDone = 0;
};

}  // namespace kanvo
