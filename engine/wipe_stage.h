// The wipe: four sweeps of a long line moved across the canvas, each position cut
// into five pieces drawn ten times in translucent white, so that the canvas is
// nearly white again before the next picture.
#pragma once

#include <cstdint>

#include "core/growable_array.h"
#include "core/random.h"
#include "engine/stroke_stage.h"

namespace kanvo {

struct WipeStroke {
    std::int32_t x0, y0, x1, y1;
    friend bool operator==(const WipeStroke&, const WipeStroke&) = default;
};

class CWipeStage : public CStrokeStage {
public:
    static constexpr int kRepeat = 10;
    static constexpr float kWidth = 20.0f;
    static constexpr std::uint32_t kColor = 0x40FFFFFFu;

    CWipeStage() = default;

    bool IsPrepared() const override { return preparedFlag.IsSet(); }
    void DrawStep(ILine& line) override;
    bool IsFinished() const override;
    int GetStepCount() const override;
    int GetStepsDone() const override { return stepsDone; }

    // The pieces, only after IsPrepared.
    const GrowableArray<WipeStroke>& Pieces() const { return pieces; }

private:
    void Build(const std::uint8_t*, PreparationScratch&) override;
    struct Point {
        std::int32_t x, y;
    };
    template <typename MoveRule> void AddSweep(Point a, Point b, int count, MoveRule move, Random& random);

    PreparedFlag preparedFlag;
    GrowableArray<WipeStroke> pieces;
    std::int32_t stepsDone = 0;
};

}  // namespace kanvo
