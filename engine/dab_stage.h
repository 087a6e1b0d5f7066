// The dab pass: the picture reduced to a palette of 2^n colours and one short dab
// put on every canvas pixel in its palette colour, quadrant by quadrant, each
// quadrant swept along its diagonals through a locally scrambled table of
// positions.  The quadrant being covered is reported as the stage's bounds.
#pragma once

#include <array>
#include <cstdint>

#include "core/growable_array.h"
#include "core/random.h"
#include "engine/color_subdivision.h"
#include "engine/stage_storage.h"
#include "engine/stroke_stage.h"

namespace kanvo {

struct DabStroke {
    std::int32_t x0, y0;                    // the pixel the dab covers
    std::int32_t x1, y1;                    // x0 - 1 and y0: one pixel long, horizontal
    std::int32_t label;                     // palette index of the pixel's box
    std::int32_t size;                      // the cell's width at the time of the scan, always 1
    std::int32_t left, top, right, bottom;  // the quadrant the dab was found in
    friend bool operator==(const DabStroke&, const DabStroke&) = default;
};

class CDabStage : public CStrokeStage, public StoredInRecordBlocks {
public:
    static constexpr std::uint32_t kAlpha = 0xA0;
    static constexpr int kSteps = 65536;  // one dab per pixel

    // `n` from 0 to kMaxSubdivisionDepth, else ResultError(kInvalidArg).
    explicit CDabStage(int n);

    bool IsPrepared() const override { return preparedFlag.IsSet(); }
    void DrawStep(ILine& line) override;
    bool IsFinished() const override;
    int GetStepCount() const override;
    int GetStepsDone() const override { return stepsDone; }
    // The quadrant of the dab drawn last; the whole canvas before the first step.
    Rect& GetBounds(Rect& out) const override;

    // Read access to the prepared data (only after IsPrepared).
    int Depth() const { return n; }
    const GrowableArray<ColorBox>& Palette() const { return palette; }
    const GrowableArray<DabStroke>& Dabs() const { return dabs; }
    const PixelCell* Cells() const { return cells.data(); }

private:
    void Build(const std::uint8_t* source, PreparationScratch& scratch) override;
    static void BuildScatterTable(std::uint16_t* table, Random& random);
    void ScanQuadrants(const std::uint16_t* table, const std::uint16_t* labels, Random& random);

    PreparedFlag preparedFlag;
    std::int32_t n;
    GrowableArray<ColorBox> palette;
    std::array<PixelCell, kCanvasPixels> cells{};
    GrowableArray<DabStroke> dabs;
    std::int32_t stepsDone = 0;
    Rect bounds = kWholeCanvas;
};

}  // namespace kanvo
