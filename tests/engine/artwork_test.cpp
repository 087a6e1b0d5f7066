/*
 * Takes CArtwork through its life: stages are adopted or built from a source image, prepared, then
 * drawn step by step into a recording line. Several tests adopt scripted stages and keep raw
 * pointers to them, to prepare one at a time or read its counters while the artwork owns it.
 * Drawing moves past a stage once it is prepared and its steps are used up. Two tests build the
 * real pipeline from a generated image, and one of these prepares it on a worker thread while the
 * main thread draws.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/random.h"
#include "engine/artwork.h"
#include "engine/dab_stage.h"
#include "engine/pause_stage.h"
#include "tests/support/recording_line.h"

namespace kanvo {
namespace {

// A stage under the test's control: prepared on demand, `steps` steps long.
class ScriptedStage : public CStrokeStage {
public:
    explicit ScriptedStage(int steps, bool failPrepare = false) : steps(steps), failPrepare(failPrepare) {}
    // The call is counted and the scratch noted before the throw, so a failed preparation leaves
    // both records. Publish comes last: a stage that throws stays unprepared.
    void Build(const std::uint8_t*, PreparationScratch& scratch) override
    {
        ++prepareCalls;
        scratchSeen = &scratch;
        if (failPrepare) throw ArrayError(kOutOfMemory);
        flag.Publish();
    }
    bool IsPrepared() const override { return flag.IsSet(); }
    void DrawStep(ILine& line) override
    {
        if (IsFinished()) return;
        ++done;
        DrawSegment(line, {0, 0}, {1, 1}, 0xFF000000u);
    }
    // A stage with no steps is still unfinished until it is prepared, so it holds back the stages
    // behind it.
    bool IsFinished() const override { return IsPrepared() && done >= steps; }
    int GetStepCount() const override { return steps; }
    int GetStepsDone() const override { return done; }

    int steps;
    bool failPrepare;
    int done = 0;
    int prepareCalls = 0;
    // Kept for comparing addresses; it is not dereferenced, so the scratch need not outlive the
    // preparation.
    const PreparationScratch* scratchSeen = nullptr;
    PreparedFlag flag;
};

// Ramps along x in byte 0 and along y in byte 1, with a checkerboard of 32-pixel squares in byte
// 2: pixel (0, 0) gets 30, (32, 0) gets 200 and (32, 32) gets 30 again. The source size differs
// from the canvas, so a test can tell which one the artwork reports.
std::unique_ptr<SourceImage> StripedSource()
{
    auto image = std::make_unique<SourceImage>();
    image->sourceWidth = 1024;
    image->sourceHeight = 768;
    for (int i = 0; i < kCanvasPixels; ++i) {
        const int x = i % kCanvasSize, y = i / kCanvasSize;
        image->pixels[4 * i + 0] = static_cast<std::uint8_t>(x);
        image->pixels[4 * i + 1] = static_cast<std::uint8_t>(y);
        image->pixels[4 * i + 2] = static_cast<std::uint8_t>((x / 32 + y / 32) % 2 ? 200 : 30);
        image->pixels[4 * i + 3] = 255;
    }
    return image;
}

TEST(ArtworkTest, FreshPipelineHasSevenStagesAndOnlyThePauseIsDrawable)
{
    // The timing holds the addresses of these two, so they are declared before the artwork and
    // outlive its stages.
    std::int32_t speed = 50;
    std::int32_t duration = 5;
    auto artwork = std::make_unique<CArtwork>();
    artwork->SetSource(*StripedSource());
    artwork->BuildStages(false, PauseTiming{&speed, &duration});
    ASSERT_EQ(artwork->StageCount(), 7);
    EXPECT_EQ(artwork->SourceWidth(), 1024);
    EXPECT_EQ(artwork->SourceHeight(), 768);
    // The position matters: the step count covers the first five stages, of which this is the
    // last, and leaves out the two behind them.
    EXPECT_NE(dynamic_cast<const CDabStage*>(&artwork->Stage(4)), nullptr);
    EXPECT_NE(dynamic_cast<const CPauseStage*>(&artwork->Stage(5)), nullptr);
    // The pause stage counts as prepared from its construction and has steps left,
    // yet nothing can be drawn before the first stage is prepared.
    EXPECT_TRUE(artwork->CanDraw());
    EXPECT_FALSE(artwork->IsFullyPrepared());
    EXPECT_FALSE(artwork->IsFinished());
    EXPECT_EQ(artwork->GetCurrentStage(), 0);
    Rect bounds{};
    EXPECT_EQ(artwork->GetCurrentBounds(bounds), kWholeCanvas);
    test::RecordingLine line;
    artwork->DrawNextStroke(line);
    EXPECT_TRUE(line.lines.empty());
    EXPECT_EQ(artwork->GetStepsDone(), 0);
    // Provisional counts before preparation: 0 + 0 + 65536 x 3.
    EXPECT_EQ(artwork->GetStepCount(), 3 * 65536);
}

TEST(ArtworkTest, DrawsStagesStrictlyInOrderAndWaitsForPreparation)
{
    std::vector<std::unique_ptr<CStrokeStage>> pipeline;
    std::vector<ScriptedStage*> stages;
    for (int steps : {2, 0, 3}) {
        auto stage = std::make_unique<ScriptedStage>(steps);
        stages.push_back(stage.get());
        pipeline.push_back(std::move(stage));
    }
    CArtwork artwork;
    artwork.AdoptStages(std::move(pipeline));
    test::RecordingLine line;
    stages[0]->Prepare(nullptr);
    for (int i = 0; i < 5; ++i) artwork.DrawNextStroke(line);
    EXPECT_EQ(line.lines.size(), 2u);  // stage 2 is not prepared: drawing waits
    EXPECT_EQ(artwork.GetCurrentStage(), 1);
    EXPECT_FALSE(artwork.CanDraw());
    stages[1]->Prepare(nullptr);
    stages[2]->Prepare(nullptr);
    EXPECT_TRUE(artwork.IsFullyPrepared());
    // Three of these five calls draw, which makes 2 + 3 = 5 lines; the other two find nothing left
    // to draw.
    for (int i = 0; i < 5; ++i) artwork.DrawNextStroke(line);
    EXPECT_EQ(line.lines.size(), 5u);
    EXPECT_TRUE(artwork.IsFinished());
    EXPECT_EQ(artwork.GetCurrentStage(), 3);
    EXPECT_EQ(artwork.GetStepsDone(), 5);
}

// TakeSteps does what as many DrawNextStroke calls would, stopping where the rest
// could draw nothing, and takes the pause's idle steps at once.
TEST(ArtworkTest, TakeStepsStopsWhereNothingCouldBeDrawn)
{
    std::int32_t speed = 1000;
    std::int32_t duration = 2;  // 120,000 idle steps
    std::vector<std::unique_ptr<CStrokeStage>> pipeline;
    auto first = std::make_unique<ScriptedStage>(3);
    auto last = std::make_unique<ScriptedStage>(2);
    ScriptedStage* firstStage = first.get();
    ScriptedStage* lastStage = last.get();
    pipeline.push_back(std::move(first));
    pipeline.push_back(std::make_unique<CPauseStage>(PauseTiming{&speed, &duration}));
    pipeline.push_back(std::move(last));
    CArtwork artwork;
    artwork.AdoptStages(std::move(pipeline));
    test::RecordingLine line;
    EXPECT_EQ(artwork.TakeSteps(line, 1000000), 0);  // the first stage is preparing
    firstStage->Prepare(nullptr);
    std::int64_t taken = 0;
    // Each call gets what is left of a budget of 1,000,000, far above the 120,003 steps that can
    // be taken, so it is the unprepared last stage that returns 0 and ends the loop. The first
    // three calls take one step each; a larger step is accepted once those three strokes are down
    // and the pause is current.
    for (std::int64_t step; (step = artwork.TakeSteps(line, 1000000 - taken)) > 0;) {
        EXPECT_TRUE(step == 1 || line.lines.size() == 3u);  // strokes one by one
        taken += step;
    }
    EXPECT_EQ(taken, 3 + 120000);  // then waits for the last stage
    EXPECT_EQ(line.lines.size(), 3u);
    EXPECT_EQ(artwork.GetCurrentStage(), 2);
    lastStage->Prepare(nullptr);
    EXPECT_EQ(artwork.TakeSteps(line, 5), 1);
    EXPECT_EQ(artwork.TakeSteps(line, 5), 1);
    EXPECT_EQ(artwork.TakeSteps(line, 5), 0);  // finished
    EXPECT_TRUE(artwork.IsFinished());
    EXPECT_EQ(line.lines.size(), 5u);
    EXPECT_EQ(artwork.TakeSteps(line, 0), 0);
}

TEST(ArtworkTest, StepCountIsOneWhenTheDrawingStagesHaveNoSteps)
{
    // The first five stages add up to 0 steps and the 200 of the other two are left out. The count
    // is then given as 1, so dividing the steps done by it stays defined.
    std::vector<std::unique_ptr<CStrokeStage>> pipeline;
    for (int i = 0; i < 5; ++i) pipeline.push_back(std::make_unique<ScriptedStage>(0));
    pipeline.push_back(std::make_unique<ScriptedStage>(100));  // pause and wipe never count
    pipeline.push_back(std::make_unique<ScriptedStage>(100));
    CArtwork artwork;
    artwork.AdoptStages(std::move(pipeline));
    EXPECT_EQ(artwork.GetStepCount(), 1);
    EXPECT_EQ(artwork.GetStepsDone(), 0);
}

TEST(ArtworkTest, FailedPreparationIsKeptAndReported)
{
    std::vector<std::unique_ptr<CStrokeStage>> pipeline;
    auto first = std::make_unique<ScriptedStage>(1);
    auto failing = std::make_unique<ScriptedStage>(1, true);
    auto never = std::make_unique<ScriptedStage>(1);
    ScriptedStage* neverSeen = never.get();
    pipeline.push_back(std::move(first));
    pipeline.push_back(std::move(failing));
    pipeline.push_back(std::move(never));
    CArtwork artwork;
    artwork.AdoptStages(std::move(pipeline));
    EXPECT_FALSE(artwork.HasFailed());
    // The ArrayError thrown by the second stage does not leave this call: the artwork keeps its
    // code and message for the queries below.
    artwork.PrepareStages();
    EXPECT_TRUE(artwork.HasFailed());
    EXPECT_EQ(artwork.FailureCode(), kOutOfMemory);
    EXPECT_NE(artwork.FailureMessage().find("out of memory"), std::string::npos);
    EXPECT_EQ(neverSeen->prepareCalls, 0);  // the work stops at the failure
    EXPECT_FALSE(artwork.IsFullyPrepared());
}

TEST(ArtworkTest, PreparationHandsEveryStageTheSameScratch)
{
    // The stages share the worker's working memory, and a subdivision carries
    // on from the one before only within it.
    std::vector<std::unique_ptr<CStrokeStage>> pipeline;
    std::vector<ScriptedStage*> stages;
    for (int i = 0; i < 3; ++i) {
        auto stage = std::make_unique<ScriptedStage>(1);
        stages.push_back(stage.get());
        pipeline.push_back(std::move(stage));
    }
    CArtwork artwork;
    artwork.AdoptStages(std::move(pipeline));
    artwork.PrepareStages();
    // Without this, null pointers would compare equal and the checks below would pass with no
    // scratch handed over.
    ASSERT_NE(stages[0]->scratchSeen, nullptr);
    EXPECT_EQ(stages[1]->scratchSeen, stages[0]->scratchSeen);
    EXPECT_EQ(stages[2]->scratchSeen, stages[0]->scratchSeen);
}

TEST(ArtworkTest, EmptyArtworkIsFinished)
{
    CArtwork artwork;
    EXPECT_TRUE(artwork.IsFinished());
    // With no stages, 0 is also the index one past the last, which is where a finished artwork
    // stands.
    EXPECT_EQ(artwork.GetCurrentStage(), 0);
    EXPECT_FALSE(artwork.CanDraw());
}

// The worker prepares while the main thread draws, as the scene does: drawing
// follows preparation stage by stage and ends with every stage finished.
TEST(ArtworkThreadTest, DrawingFollowsTheWorkerToTheEnd)
{
    std::int32_t speed = 1;
    std::int32_t duration = 1;
    auto artwork = std::make_unique<CArtwork>();
    artwork->SetSource(*StripedSource());
    artwork->BuildStages(false, PauseTiming{&speed, &duration});
    // The worker uses the artwork by reference, so it must be joined before the artwork goes. Up
    // to the join use EXPECT, not ASSERT: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the program.
    std::thread worker([&] { artwork->PrepareStages(); });
    test::RecordingLine line;
    // Seeds this thread's generator alone; the worker has its own, which starts from state 1.
    ThreadRandom().Seed(7);
    int sawStage = 0;
    Rect bounds{};
    while (!artwork->IsFinished()) {
        const int stage = artwork->GetCurrentStage();
        EXPECT_GE(stage, sawStage);  // never goes back
        sawStage = stage;
        EXPECT_GE(artwork->GetStepCount(), 1);
        artwork->GetCurrentBounds(bounds);
        for (int i = 0; i < 500; ++i) artwork->DrawNextStroke(line);
    }
    worker.join();
    EXPECT_FALSE(artwork->HasFailed());
    EXPECT_EQ(artwork->GetCurrentStage(), 7);
    EXPECT_EQ(artwork->GetCurrentBounds(bounds), kWholeCanvas);
    // The two agree at the end because neither takes in the steps of the pause and the wipe.
    EXPECT_EQ(artwork->GetStepsDone(), artwork->GetStepCount());
    EXPECT_FALSE(artwork->CanDraw());
}

}  // namespace
}  // namespace kanvo
