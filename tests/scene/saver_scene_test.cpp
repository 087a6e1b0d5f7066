#include "scene/saver_scene.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/random.h"
#include "core/result.h"
#include "engine/stroke_stage.h"
#include "tests/support/scene_rig.h"

namespace kanvo {
namespace {

using test::SceneRig;

float Glide(float value, float target) { return (value * 9.0f + target) * 0.1f; }

bool CanvasAllWhite(const CSaverScene& scene)
{
    const Surface& s = *scene.CanvasSurface();
    return std::all_of(s.Pixels(), s.Pixels() + kCanvasPixels, [](std::uint32_t t) { return t == 0x00FFFFFFu; });
}

TEST(SaverSceneTest, StartValuesAndFixedAnswers)
{
    SceneRig rig;
    CSaverScene& s = *rig.scene;
    EXPECT_EQ(s.displayWidth, 0.0f);
    EXPECT_EQ(s.displayHeight, 0.0f);
    EXPECT_EQ(s.viewX, 0.0f);
    EXPECT_EQ(s.viewY, 0.0f);
    EXPECT_EQ(s.viewWidth, 256.0f);
    EXPECT_EQ(s.viewHeight, 256.0f);
    EXPECT_EQ(s.barOffset, 20.0);
    EXPECT_EQ(s.progress, 0.0);
    EXPECT_EQ(s.pictures.count, 10);
    EXPECT_EQ(s.pictures.last, -1);
    EXPECT_EQ(s.GetClearFlags(), kClearTarget);
    EXPECT_EQ(s.GetClearColor(), 0xFF000000u);
    EXPECT_STREQ(s.GetAppName(), "Kanvo");
    EXPECT_EQ(&s.GetSettings(), static_cast<CSettings*>(&s));
    EXPECT_EQ(s.Initialize(), kOk);
    // Settings without a file: the defaults, and Save writes nowhere.
    EXPECT_EQ(s.Speed, 50);
    EXPECT_EQ(s.Duration, 5);
    EXPECT_TRUE(s.Zoom);
    EXPECT_EQ(s.Save(), kOk);
    EXPECT_TRUE(rig.dir.Entries().empty());
}

TEST(SaverSceneTest, TakesTheNextArtworkOnlyOnceDecodedWithoutSleepingBefore)
{
    SceneRig rig;
    rig.AddPicture("big.png", 1800, 1200);
    ASSERT_EQ(rig.scene->CreateDeviceObjects(rig.device), kOk);
    int frames = 0;
    bool sawCurrent = false;
    while (!sawCurrent && frames < 10) {
        if (frames == 1) {
            ASSERT_TRUE(rig.WaitForNextDecoded());
        }
        // No frame sleeps: without a current artwork the update keeps its values
        // (the frame loop paces it), and the frame that takes the decoded artwork
        // over draws at once (the pause counts as prepared, so something is
        // drawable).
        EXPECT_FALSE(rig.Frame()) << "frame " << frames;
        ++frames;
        sawCurrent = rig.slots.current != nullptr;
        if (!sawCurrent) {
            EXPECT_EQ(rig.scene->displayWidth, 0.0f);
            EXPECT_EQ(rig.scene->barOffset, 20.0);
        }
    }
    ASSERT_TRUE(sawCurrent);
    EXPECT_LE(frames, 2);
    // The displayed size jumped to the picture's own size.
    EXPECT_EQ(rig.scene->displayWidth, 1800.0f);
    EXPECT_EQ(rig.scene->displayHeight, 1200.0f);
    // The following frame starts the picture after it.
    rig.Frame();
    EXPECT_NE(rig.slots.next, nullptr);
}

// StartLoading, before any device: the first picture of the folder starts
// decoding, and the first updates take that job over instead of starting
// another.  A folder without pictures starts nothing: the samples and the report
// wait for the first update.
TEST(SaverSceneTest, StartLoadingDecodesTheFirstPictureBeforeTheDevice)
{
    SceneRig rig;
    rig.AddPicture("a.png", 600, 400);
    rig.scene->StartLoading();
    ASSERT_NE(rig.slots.next, nullptr);
    EXPECT_EQ(rig.scene->PicturesTried(), 1);
    ASSERT_TRUE(rig.WaitForNextDecoded());
    ASSERT_EQ(rig.scene->CreateDeviceObjects(rig.device), kOk);
    rig.Frame();
    ASSERT_NE(rig.slots.current, nullptr);
    EXPECT_EQ(rig.scene->displayWidth, 600.0f);
    EXPECT_EQ(rig.scene->PicturesTried(), 1);
    rig.scene->StartLoading();  // a picture is shown already: nothing more
    EXPECT_EQ(rig.scene->PicturesTried(), 1);

    SceneRig empty;
    empty.scene->StartLoading();
    EXPECT_EQ(empty.slots.next, nullptr);
    EXPECT_EQ(empty.scene->PicturesTried(), 0);
    EXPECT_TRUE(empty.scene->MissingPicturesFolder().empty());
}

// A stage whose preparation has not arrived.
class UnpreparedStage : public CStrokeStage {
public:
    bool IsPrepared() const override { return false; }
    void DrawStep(ILine&) override {}
    bool IsFinished() const override { return false; }
    int GetStepCount() const override { return 0; }
    int GetStepsDone() const override { return 0; }

private:
    void Build(const std::uint8_t*, PreparationScratch&) override {}
};

TEST(SaverSceneTest, CurrentArtworkWithNothingDrawableSleepsAHundredMillisecondsAndGlidesOn)
{
    SceneRig rig;
    rig.AddPicture("wide.png", 400, 200, 0);
    rig.AddPicture("tall.png", 200, 400, 1);
    ASSERT_TRUE(rig.Start(50));
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.slots.current != nullptr; }, 10));
    rig.Frame();  // the next picture's decode starts beside it
    ASSERT_EQ(rig.sleeps, 0);
    // Its worker has ended (the rig waits for it): nothing but the stage left to
    // come can be drawn now.
    std::vector<std::unique_ptr<CStrokeStage>> waiting;
    waiting.push_back(std::make_unique<UnpreparedStage>());
    rig.slots.current->Artwork().AdoptStages(std::move(waiting));
    CSaverScene& s = *rig.scene;
    s.Zoom = false;
    s.viewX = 100.0f;
    EXPECT_TRUE(rig.Frame());
    EXPECT_EQ(rig.sleptMilliseconds, 100);
    // The update goes on after the sleep: the view still glides.
    EXPECT_EQ(s.viewX, 90.0f);
    EXPECT_NE(rig.slots.current, nullptr);
}

// Speed high and no pause: each picture is over within a few frames.
void MakeQuick(CSaverScene& scene)
{
    scene.Speed = 20000;
    scene.Duration = 0;
    scene.SetWaitForPreparation(true);
}

TEST(SaverSceneTest, DisplayedSizeJumpsOnceThenGlidesAndProgressRestartsAtEachHandOver)
{
    SceneRig rig;
    rig.AddPicture("wide.png", 400, 200, 0);
    rig.AddPicture("tall.png", 200, 400, 1);
    MakeQuick(*rig.scene);
    ASSERT_EQ(rig.scene->CreateDeviceObjects(rig.device), kOk);
    CSaverScene& s = *rig.scene;
    const CArtwork* previous = nullptr;
    int handOvers = 0;
    float lastWidth = 0.0f;
    float lastHeight = 0.0f;
    double lastProgress = 0.0;
    double lastShare = 0.0;
    for (int frame = 0; frame < 200 && handOvers < 4; ++frame) {
        rig.Frame();
        if (!rig.slots.current) {  // finished in this frame
            lastWidth = s.displayWidth;
            lastHeight = s.displayHeight;
            continue;
        }
        const CArtwork& a = rig.slots.current->Artwork();
        if (&a != previous) {
            ++handOvers;
            // Progress starts again from 0 (nothing of the new artwork is done yet
            // when it is computed).
            EXPECT_EQ(s.progress, 0.0);
            if (handOvers == 1) {
                EXPECT_EQ(s.displayWidth, static_cast<float>(a.SourceWidth()));
                EXPECT_EQ(s.displayHeight, static_cast<float>(a.SourceHeight()));
            } else {
                EXPECT_EQ(s.displayWidth, Glide(lastWidth, static_cast<float>(a.SourceWidth())));
                EXPECT_EQ(s.displayHeight, Glide(lastHeight, static_cast<float>(a.SourceHeight())));
            }
        } else {
            EXPECT_EQ(s.progress, (lastProgress + lastShare) * 0.5);
            EXPECT_EQ(s.displayWidth, Glide(lastWidth, static_cast<float>(a.SourceWidth())));
        }
        previous = &a;
        lastWidth = s.displayWidth;
        lastHeight = s.displayHeight;
        lastProgress = s.progress;
        lastShare = static_cast<double>(a.GetStepsDone()) / static_cast<double>(a.GetStepCount());
    }
    EXPECT_GE(handOvers, 3);
    EXPECT_GE(s.PicturesFinished(), 2);
}

TEST(SaverSceneTest, ViewShrinksToNineTenthsWithoutZoomAndFollowsTheBoundsWithZoom)
{
    SceneRig rig;
    rig.AddPicture("a.png", 320, 240);
    CSaverScene& s = *rig.scene;
    ASSERT_TRUE(rig.Start(500));
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.slots.current != nullptr; }));

    s.Zoom = false;
    s.viewX = 100.0f;
    s.viewY = 50.0f;
    s.viewWidth = 128.0f;
    s.viewHeight = 64.0f;
    rig.Frame();
    EXPECT_EQ(s.viewX, 100.0f * 9.0f * 0.1f);
    EXPECT_EQ(s.viewY, 50.0f * 9.0f * 0.1f);
    EXPECT_EQ(s.viewWidth, Glide(128.0f, 256.0f));
    EXPECT_EQ(s.viewHeight, Glide(64.0f, 256.0f));

    // With zoom, into the dab stage, whose bounds are a quarter of the canvas.
    s.Zoom = true;
    ASSERT_TRUE(rig.FramesUntil([&] {
        Rect b{};
        return rig.slots.current && rig.slots.current->Artwork().GetCurrentStage() == 4 &&
            rig.slots.current->Artwork().GetCurrentBounds(b) != kWholeCanvas;
    }));
    int checked = 0;
    for (int i = 0; i < 30 && rig.slots.current && rig.slots.current->Artwork().GetCurrentStage() == 4; ++i) {
        Rect b{};
        rig.slots.current->Artwork().GetCurrentBounds(b);
        const float x = s.viewX, y = s.viewY, w = s.viewWidth, h = s.viewHeight;
        rig.Frame();
        EXPECT_EQ(s.viewX, Glide(x, static_cast<float>(b.left)));
        EXPECT_EQ(s.viewY, Glide(y, static_cast<float>(b.top)));
        EXPECT_EQ(s.viewWidth, Glide(w, static_cast<float>(b.right - b.left)));
        EXPECT_EQ(s.viewHeight, Glide(h, static_cast<float>(b.bottom - b.top)));
        ++checked;
    }
    EXPECT_GT(checked, 10);
    EXPECT_LT(s.viewWidth, 200.0f);  // zoomed in
}

TEST(SaverSceneTest, BarSlidesInOverEightyFramesAndOutFromTheDabStage)
{
    SceneRig rig;
    rig.AddPicture("a.png", 320, 240);
    CSaverScene& s = *rig.scene;
    ASSERT_TRUE(rig.Start(1));  // the first four stages outlast the slide
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.slots.current != nullptr; }));
    EXPECT_EQ(s.barOffset, 19.75);
    for (int frame = 2; frame <= 90; ++frame) {
        rig.Frame();
        EXPECT_EQ(s.barOffset, std::max(0.0, 20.0 - 0.25 * frame)) << frame;
    }
    s.Speed = 5000;
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.slots.current->Artwork().GetCurrentStage() >= 4; }));
    double last = s.barOffset;
    for (int frame = 0; frame < 100; ++frame) {
        rig.Frame();
        if (!rig.slots.current || rig.slots.current->Artwork().GetCurrentStage() < 4) break;
        EXPECT_EQ(s.barOffset, std::min(20.0, last + 0.25));
        last = s.barOffset;
    }
    EXPECT_LE(s.barOffset, 20.0);
}

TEST(SaverSceneTest, SpeedZeroDrawsNothingAndThePictureStays)
{
    SceneRig rig;
    rig.AddPicture("a.png", 320, 240);
    rig.AddPicture("b.png", 320, 240, 2);
    CSaverScene& s = *rig.scene;
    ASSERT_TRUE(rig.Start(0));
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.slots.current != nullptr; }));
    const CArtwork* first = &rig.slots.current->Artwork();
    for (int i = 0; i < 50; ++i) rig.Frame();
    EXPECT_TRUE(CanvasAllWhite(s));
    ASSERT_NE(rig.slots.current, nullptr);
    EXPECT_EQ(&rig.slots.current->Artwork(), first);
    EXPECT_EQ(rig.slots.current->Artwork().GetStepsDone(), 0);
    EXPECT_EQ(s.progress, 0.0);
}

TEST(SaverSceneTest, DeviceLossDropsAFullyPreparedArtworkAndTheNextStartsOnWhite)
{
    SceneRig rig;
    rig.AddPicture("a.png", 320, 240);
    rig.AddPicture("b.png", 240, 320, 1);
    CSaverScene& s = *rig.scene;
    ASSERT_TRUE(rig.Start(300));
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.slots.current && rig.slots.next && s.progress > 0.3; }));
    ASSERT_FALSE(CanvasAllWhite(s));
    rig.slots.next->WaitForWorker();
    const CArtwork* next = &rig.slots.next->Artwork();

    s.ReleaseDeviceObjects();
    EXPECT_EQ(rig.slots.current, nullptr);
    EXPECT_EQ(s.CanvasSurface(), nullptr);
    ASSERT_EQ(s.CreateDeviceObjects(rig.device), kOk);
    EXPECT_TRUE(CanvasAllWhite(s));
    EXPECT_TRUE(s.HasNewFrame());  // a reset always shows a new frame

    s.Speed = 0;  // look at the canvas as the next picture takes over
    rig.Frame();
    ASSERT_NE(rig.slots.current, nullptr);
    EXPECT_EQ(&rig.slots.current->Artwork(), next);
    EXPECT_EQ(s.progress, 0.0);
    EXPECT_TRUE(CanvasAllWhite(s));
    s.Speed = 300;
    rig.Frame();
    EXPECT_FALSE(CanvasAllWhite(s));
}

TEST(SaverSceneTest, DeviceObjectFailureReturnsItsCode)
{
    for (int failAt : {1, 2}) {
        SceneRig rig;
        rig.device.failCreateAt = failAt;
        rig.device.failCode = kOutOfMemory;
        EXPECT_EQ(rig.scene->CreateDeviceObjects(rig.device), kOutOfMemory) << failAt;
        rig.scene->ReleaseDeviceObjects();
        rig.device.failCreateAt = 0;
        EXPECT_EQ(rig.scene->CreateDeviceObjects(rig.device), kOk);
    }
}

TEST(SaverSceneTest, CorruptPictureIsReportedOnceAndSkipped)
{
    SceneRig rig;
    rig.AddPicture("a.png", 320, 240);
    rig.AddPicture("b.png", 240, 320, 1);
    rig.AddCorrupt("bad.png");
    // The file's name: the catalogue's path may join with another separator.
    const std::string bad = "bad.png\"";
    MakeQuick(*rig.scene);
    ASSERT_EQ(rig.scene->CreateDeviceObjects(rig.device), kOk);
    testing::internal::CaptureStderr();
    bool ok = true;
    try {
        rig.FramesUntil([&] { return rig.scene->PicturesFinished() >= 8; }, 2000);
    } catch (const ResultError& e) {
        ok = false;
        ADD_FAILURE() << e.what();
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok);
    EXPECT_GE(rig.scene->PicturesFinished(), 8);
    // In eight pictures of a folder of three the bad one came up at least twice.
    std::size_t reports = 0;
    for (std::size_t at = errors.find(bad); at != std::string::npos; at = errors.find(bad, at + 1)) ++reports;
    EXPECT_EQ(reports, 1u) << errors;
}

TEST(SaverSceneTest, RunEndsWithAResultCodeWhenNoPictureCanBeLoaded)
{
    struct Case {
        const char* what;
        int corrupt;
        bool missingFolder;
        HRESULT expected;
    };
    const Case cases[] = {
        {"empty folder", 0, false, kFileNotFound},
        {"missing folder", 0, true, kFileNotFound},
        {"one corrupt file", 1, false, 0},
        {"only corrupt files", 3, false, 0},
    };
    for (const Case& c : cases) {
        SceneRig rig;
        for (int i = 0; i < c.corrupt; ++i) rig.AddCorrupt("bad" + std::to_string(i) + ".jpg");
        if (c.missingFolder) {
            rig.scene = std::make_unique<CSaverScene>(SceneSetup{"", rig.dir.File("nowhere")}, rig.slots);
        }
        rig.scene->SetWaitForPreparation(true);
        ASSERT_EQ(rig.scene->CreateDeviceObjects(rig.device), kOk);
        testing::internal::CaptureStderr();
        HRESULT code = kOk;
        try {
            rig.FramesUntil([] { return false; }, 200);
        } catch (const ResultError& e) {
            code = e.code();
            EXPECT_NE(std::string(e.what()).find(rig.dir.Path().string()), std::string::npos) << e.what();
        }
        testing::internal::GetCapturedStderr();
        if (c.expected != 0) {
            EXPECT_EQ(code, c.expected) << c.what;
        } else {
            EXPECT_TRUE(Failed(code)) << c.what;  // the loader's own code
        }
        EXPECT_EQ(rig.slots.current, nullptr) << c.what;
    }
}

// Frames a millisecond apart, as a frame loop paces them (a decode may outlast an
// update's budget), for at most 30 s; true when `done` held.
template <typename Done> bool PacedFramesUntil(SceneRig& rig, Done done)
{
    for (int i = 0; i < 30000 && !done(); ++i) {
        rig.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST(SaverSceneTest, BrokenPicturesAreEachTriedOnceThenTheRunEndsNamingTheFolder)
{
    // Both ways of taking a picture over: the saver's (drawing around the
    // preparation, dropping failures within a time budget an update) and the
    // tools' (waiting for each preparation).
    for (const bool wait : {false, true}) {
        SceneRig rig;
        constexpr int kBroken = 40;
        for (int i = 0; i < kBroken; ++i) rig.AddCorrupt("broken" + std::to_string(i) + (i % 2 ? ".jpg" : ".png"));
        rig.scene->SetWaitForPreparation(wait);
        ASSERT_EQ(rig.scene->CreateDeviceObjects(rig.device), kOk);
        testing::internal::CaptureStderr();
        std::string error;
        try {
            PacedFramesUntil(rig, [] { return false; });
        } catch (const ResultError& e) {
            error = e.what();
        }
        const std::string skipped = testing::internal::GetCapturedStderr();
        const std::string folder = rig.dir.Path().string();
        EXPECT_NE(error.find("(no picture in '" + folder + "' can be loaded)"), std::string::npos) << error;
        // One cycle of the bag: every file once, none twice.
        EXPECT_EQ(rig.scene->PicturesTried(), kBroken) << wait;
        EXPECT_EQ(std::count(skipped.begin(), skipped.end(), '\n'), kBroken) << wait;
        // At most one listing of the folder a pick (the drops use the last one).
        EXPECT_GE(rig.scene->Catalogue().ScanCount(), 1);
        EXPECT_LE(rig.scene->Catalogue().ScanCount(), rig.scene->PicturesTried());
    }
}

TEST(SaverSceneTest, AGoodPictureAmongBrokenOnesIsFoundWithinTheCycleAndAnAddedOneIsSeen)
{
    SceneRig rig;
    constexpr int kBroken = 30;
    for (int i = 0; i < kBroken; ++i) rig.AddCorrupt("broken" + std::to_string(i) + ".png");
    rig.AddPicture("good.png", 64, 48);
    ASSERT_EQ(rig.scene->CreateDeviceObjects(rig.device), kOk);
    testing::internal::CaptureStderr();
    try {
        EXPECT_TRUE(PacedFramesUntil(rig, [&] { return rig.slots.current != nullptr; }));
        EXPECT_LE(rig.scene->PicturesTried(), kBroken + 1);
        EXPECT_EQ(rig.scene->pictures.count, kBroken + 1);
        // A picture added to the folder is in the next pick's scan.
        rig.AddPicture("added.png", 48, 64, 1);
        const int tried = rig.scene->PicturesTried();
        EXPECT_TRUE(PacedFramesUntil(rig, [&] { return rig.scene->PicturesTried() > tried; }));
        EXPECT_EQ(rig.scene->pictures.count, kBroken + 2);
    } catch (const ResultError& e) {
        ADD_FAILURE() << e.what();
    }
    testing::internal::GetCapturedStderr();
}

TEST(SaverSceneTest, IdleFramesAreNotComposedOnceThePixelsSettle)
{
    SceneRig rig;
    rig.AddPicture("a.png", 320, 240);
    CSaverScene& s = *rig.scene;
    s.Duration = 1000;  // a long pause
    ASSERT_TRUE(rig.Start(3000));
    ASSERT_TRUE(rig.FramesUntil([&] { return s.PicturesPainted() == 1; }));
    // In the pause nothing is drawn; the view glides back to the whole canvas and
    // the bar out of view, then whole-pixel rectangles stop changing long before
    // the floats do.
    for (int i = 0; i < 300; ++i) rig.Frame();
    const int composedBefore = rig.composed;
    const int updatesBefore = rig.device.updateCalls;
    const float viewXBefore = s.viewX;
    for (int i = 0; i < 300; ++i) rig.Frame();
    EXPECT_EQ(rig.composed, composedBefore);
    EXPECT_EQ(rig.device.updateCalls, updatesBefore);
    EXPECT_NE(s.viewX, viewXBefore);  // the floats still move
    EXPECT_FALSE(s.HasNewFrame());
    // A reset asks for a frame again.
    s.ReleaseDeviceObjects();
    ASSERT_EQ(s.CreateDeviceObjects(rig.device), kOk);
    EXPECT_TRUE(s.HasNewFrame());
}

// A frame whose draws fail is not taken as shown: the same frame is composed
// again, and the run goes on.  So is one that the shell could not show.
TEST(SaverSceneTest, AFailedFrameIsComposedAgain)
{
    SceneRig rig;
    rig.AddPicture("a.png", 320, 240);
    CSaverScene& s = *rig.scene;
    s.Duration = 1000;
    ASSERT_TRUE(rig.Start(3000));
    ASSERT_TRUE(rig.FramesUntil([&] { return s.PicturesPainted() == 1; }));
    for (int i = 0; i < 600; ++i) rig.Frame();
    ASSERT_FALSE(s.HasNewFrame());  // settled in the pause
    s.FrameNotShown();
    EXPECT_TRUE(s.HasNewFrame());
    rig.device.failDraws = true;
    EXPECT_THROW(s.Render(rig.device, 0.0, 0.0f), ResultError);
    EXPECT_TRUE(s.HasNewFrame());
    rig.device.failDraws = false;
    s.Render(rig.device, 0.0, 0.0f);
    EXPECT_FALSE(s.HasNewFrame());
}

// A Speed far past the dialog's neither freezes a frame nor loses a stroke: each
// update draws a bounded amount, the rest carried on, and the picture gets every
// stroke a fast, unbounded speed draws.
TEST(SaverSceneTest, AHugeSpeedIsSpreadOverFrames)
{
    struct Run {
        int frames = 0;
        std::uint64_t worstWork = 0;
        std::uint64_t strokes = 0;
    };
    const auto paint = [](std::int32_t speed) {
        SceneRig rig;
        rig.AddPicture("a.png", 320, 240);
        CSaverScene& s = *rig.scene;
        s.Duration = 0;
        EXPECT_TRUE(rig.Start(speed));
        const SoftwareLine& line = s.Line();
        Run run;
        while (s.PicturesFinished() < 1 && run.frames < 10000) {
            const std::uint64_t before = line.GetWork();
            rig.Frame();
            run.worstWork = std::max(run.worstWork, line.GetWork() - before);
            ++run.frames;
        }
        run.strokes = line.GetDrawCount();
        return run;
    };
    const Run huge = paint(std::numeric_limits<std::int32_t>::max());
    const Run fast = paint(20000);
    EXPECT_EQ(huge.strokes, fast.strokes);
    EXPECT_LT(huge.frames, fast.frames);
    EXPECT_GT(huge.frames, 2);  // the strokes did not all land in one frame
    // One stroke may end past the budget: the widest fill stroke's box is far
    // below 2^16 texels.
    EXPECT_LT(huge.worstWork, CSaverScene::kFrameStrokeWork + (std::uint64_t{1} << 16));
}

// Runs started within the same 10 ms take the same seed from the clock and paint
// the same pictures in lockstep; a mix of their window and process makes their
// first five pictures from a folder of ten differ.
TEST(SaverSceneTest, RunsStartedTogetherDrawDifferentPictures)
{
    const auto firstFive = [](std::uint32_t seed) {
        ThreadRandom().Seed(seed);
        CPictureList list;
        list.SetCount(10);
        std::vector<std::int32_t> order;
        for (int i = 0; i < 5; ++i) order.push_back(list.Next());
        return order;
    };
    const std::uint32_t tick = 4000000000u;
    EXPECT_EQ(SeedFor(tick, 0), tick / 10);
    EXPECT_EQ(firstFive(SeedFor(tick, 0)), firstFive(SeedFor(tick + 3, 0)));
    std::set<std::vector<std::int32_t>> seen;
    for (const std::uint64_t window : {0x600001u, 0x800001u, 0xA00001u}) {
        for (const std::uint64_t pid : {4000u, 4001u}) {
            seen.insert(firstFive(SeedFor(tick, window * 0x100000001B3u ^ pid)));
        }
    }
    EXPECT_EQ(seen.size(), 6u);
}

// Distinct colours of the canvas.
std::size_t CanvasColours(const CSaverScene& scene)
{
    const Surface* canvas = scene.CanvasSurface();
    if (canvas == nullptr) return 0;
    std::set<std::uint32_t> colours(canvas->Pixels(), canvas->Pixels() + kCanvasPixels);
    return colours.size();
}

TEST(SaverSceneTest, WithoutALoadablePictureTheSamplePicturesArePaintedNamingTheFolder)
{
    enum class Folder { kEmpty, kMissing, kOnlyBroken };
    for (const Folder folder : {Folder::kEmpty, Folder::kMissing, Folder::kOnlyBroken}) {
        SceneRig rig;
        const std::string path = folder == Folder::kMissing ? rig.dir.File("nowhere") : rig.dir.Path().string();
        if (folder == Folder::kOnlyBroken) {
            rig.AddCorrupt("a.jpg");
            rig.AddCorrupt("b.png");
        }
        SceneSetup setup{"", path};
        setup.samplesWhenNoPicture = true;
        rig.scene = std::make_unique<CSaverScene>(setup, rig.slots);
        ASSERT_TRUE(rig.Start(2000));
        rig.scene->Duration = 0;
        testing::internal::CaptureStderr();
        // Two whole sample pictures, each a different landscape, with no error.
        std::set<std::string> shown;
        const bool ok = rig.FramesUntil([&] {
            if (rig.slots.current) shown.insert(rig.slots.current->Path());
            return rig.scene->PicturesFinished() >= 2;
        });
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << static_cast<int>(folder);
        EXPECT_GE(shown.size(), 2u);
        rig.Frame();  // the third taken over
        ASSERT_TRUE(rig.slots.current);
        EXPECT_TRUE(rig.slots.current->sample);
        EXPECT_EQ(rig.scene->MissingPicturesFolder(), path);
        EXPECT_GT(CanvasColours(*rig.scene), 100u);
    }
}

TEST(SaverSceneTest, APictureCopiedIntoTheFolderDuringTheSamplesIsTheNextPictureShown)
{
    // The saver's way (drawing around the preparation) and the tools' (waiting).
    for (const bool wait : {true, false}) {
        SceneRig rig;
        SceneSetup setup{"", rig.dir.Path().string()};
        setup.samplesWhenNoPicture = true;
        rig.scene = std::make_unique<CSaverScene>(setup, rig.slots);
        ASSERT_TRUE(rig.Start(2000));
        rig.scene->SetWaitForPreparation(wait);
        rig.scene->Duration = 0;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(PacedFramesUntil(rig, [&] { return rig.scene->PicturesPainted() >= 1; }));
        ASSERT_TRUE(rig.slots.current && rig.slots.current->sample);
        // The next sample is prepared meanwhile; the copied picture comes first.
        ASSERT_TRUE(rig.slots.next && rig.slots.next->sample);
        const std::string copied = rig.AddPicture("holiday.png", 320, 240, 2);
        const int finished = rig.scene->PicturesFinished();
        ASSERT_TRUE(PacedFramesUntil(
            rig, [&] { return rig.scene->PicturesFinished() > finished && rig.slots.current != nullptr; }));
        testing::internal::GetCapturedStderr();
        // Compared as paths: on Windows the catalogue joins with '/', the rig with '\\'.
        EXPECT_EQ(std::filesystem::path(rig.slots.current->Path()), std::filesystem::path(copied)) << wait;
        EXPECT_FALSE(rig.slots.current->sample);
        EXPECT_EQ(rig.scene->MissingPicturesFolder(), "");
    }
}

}  // namespace
}  // namespace kanvo
