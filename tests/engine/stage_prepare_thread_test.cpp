#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/random.h"
#include "engine/contour_stage.h"
#include "engine/wipe_stage.h"
#include "tests/support/recording_line.h"

namespace kanvo {
namespace {

// The main thread polls the step figures and the prepared flag while the worker
// prepares; once the flag is seen, the records are complete and drawable.
TEST(StagePrepareThreadTest, StepCountsAndFlagAreSafeToPollDuringPrepare)
{
    std::vector<std::uint8_t> source(kSourceBytes);
    for (int i = 0; i < kCanvasPixels; ++i) {
        const int x = i % kCanvasSize, y = i / kCanvasSize;
        source[4 * i + 0] = static_cast<std::uint8_t>((x * 7) ^ (y * 3));
        source[4 * i + 1] = static_cast<std::uint8_t>(x + y);
        source[4 * i + 2] = static_cast<std::uint8_t>((x / 16) * 16);
        source[4 * i + 3] = 255;
    }
    auto contour = std::make_unique<CContourStage>(3);
    auto wipe = std::make_unique<CWipeStage>();
    std::thread worker([&] {
        contour->Prepare(source.data());
        wipe->Prepare(source.data());
    });
    int lastCount = 0;
    while (!wipe->IsPrepared()) {
        const int count = contour->GetStepCount();
        EXPECT_GE(count, lastCount);  // only grows while tracing
        EXPECT_EQ(count % 2, 0);
        EXPECT_EQ(contour->GetStepsDone(), 0);
        lastCount = count;
        if (contour->IsPrepared()) {
            EXPECT_EQ(contour->GetStepCount(), 2 * contour->Strokes().Count());
        }
    }
    worker.join();
    test::RecordingLine line;
    for (int i = 0; i < contour->GetStepCount(); ++i) contour->DrawStep(line);
    EXPECT_TRUE(contour->IsFinished());
    EXPECT_EQ(wipe->GetStepCount(), 8000);
}

}  // namespace
}  // namespace kanvo
