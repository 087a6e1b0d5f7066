// The jitter of the contour and wipe strokes: each coordinate moves by exactly
// (R() % 2) - 1 of the main thread's generator, drawn in the order x0, y0, x1, y1
// for every step, so each is -1 or 0, both occur, and the sign is never flipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/random.h"
#include "engine/contour_stage.h"
#include "engine/wipe_stage.h"
#include "tests/support/recording_line.h"
#include "tests/support/source_fixtures.h"

namespace kanvo {
namespace {

struct Segment {
    std::int32_t x0, y0, x1, y1;
};

// Draws `steps` steps of the stage with the main generator at `seed` and checks
// every drawn point against the record the step draws plus the model's jitter.
template <typename RecordOf>
void ExpectExactJitter(CStrokeStage& stage, int steps, RecordOf recordOf, std::uint32_t seed)
{
    test::RecordingLine line;
    ThreadRandom().Seed(seed);
    Random model(seed);
    int offsets[2] = {0, 0};  // how often -1 and 0 were drawn
    for (int step = 0; step < steps; ++step) {
        stage.DrawStep(line);
        ASSERT_EQ(line.lines.size(), static_cast<std::size_t>(step + 1));
        const Segment s = recordOf(step);
        const test::DrawnLine& drawn = line.lines.back();
        const float got[4] = {drawn.p0.x, drawn.p0.y, drawn.p1.x, drawn.p1.y};
        const std::int32_t record[4] = {s.x0, s.y0, s.x1, s.y1};
        for (int k = 0; k < 4; ++k) {
            const int jitter = model.Next() % 2 - 1;
            ++offsets[jitter + 1];
            ASSERT_EQ(got[k], static_cast<float>(record[k] + jitter)) << "step " << step << ", coordinate " << k;
        }
    }
    EXPECT_EQ(ThreadRandom().State(), model.State());
    EXPECT_GT(offsets[0], 0);
    EXPECT_GT(offsets[1], 0);
}

TEST(StrokeJitterTest, ContourAndWipeStepsMoveEachCoordinateByTheDrawnJitter)
{
    for (const std::uint32_t seed : {3u, 0xC0FFEEu}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        CWipeStage wipe;
        ThreadRandom().Seed(1);
        wipe.Prepare(nullptr);
        ExpectExactJitter(
            wipe, 200,
            [&](int step) {
                const WipeStroke& p = wipe.Pieces()[step / CWipeStage::kRepeat];
                return Segment{p.x0, p.y0, p.x1, p.y1};
            },
            seed);

        const auto source =
            test::MakeSource([](int x, int y) { return (x / 40 + y / 40) % 2 ? 0xFF0000u : 0x0000FFu; });
        auto contour = std::make_unique<CContourStage>(2);
        ThreadRandom().Seed(1);
        contour->Prepare(source.data());
        const int steps = std::min(200, CContourStage::kRepeat * contour->Strokes().Count());
        ASSERT_GT(steps, 20);
        ExpectExactJitter(
            *contour, steps,
            [&](int step) {
                const ContourStroke& c = contour->Strokes()[step / CContourStage::kRepeat];
                return Segment{c.x0, c.y0, c.x1, c.y1};
            },
            seed);
    }
}

}  // namespace
}  // namespace kanvo
