#include "scene/saver_scene.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>

#include "core/printable_text.h"
#include "core/random.h"
#include "core/result.h"
#include "os/diagnostics.h"
#include "os/ticks.h"
#include "scene/sample_pictures.h"

namespace kanvo {

namespace {

// The glide of the displayed size and the view: new = (old x 9 + target) x 0.1.
float Glide(float value, float target) { return (value * 9.0f + target) * 0.1f; }

constexpr int kIdleSleepMilliseconds = 100;
constexpr double kBarSlideStep = 0.25;
constexpr double kBarHidden = 20.0;
// From this stage on (the dab stage's successor counts from 0) the bar slides out.
constexpr int kBarLeavesAtStage = 4;
// The stage at which a picture counts as painted: the pause.
constexpr int kPauseStage = 5;
// Steps carried from frame to frame at most (far more than any artwork has).
constexpr std::int64_t kMaxCarriedSteps = std::int64_t{1} << 40;

// How long one update may go on dropping pictures that failed and starting the
// next: a few milliseconds while a picture is on screen, so that its drawing
// keeps its pace, and most of a frame at 60 updates a second while nothing is
// shown yet.  A folder of broken pictures then costs hundreds of attempts an
// update instead of one.
using LoadClock = std::chrono::steady_clock;
constexpr LoadClock::duration kLoadBudgetWhileDrawing = std::chrono::milliseconds(3);
constexpr LoadClock::duration kLoadBudgetWhileIdle = std::chrono::milliseconds(12);

bool DecodeDecided(const ArtworkJob& job) { return job.IsDecoded() || job.HasFailed(); }

// Waits until the job's picture is decoded or has failed, at most until
// `deadline`; true when it is decided.  A broken file fails within microseconds
// of its worker's start, so the first looks only yield the processor; a picture
// that takes longer is looked at in short sleeps.
bool AwaitDecode(const ArtworkJob& job, LoadClock::time_point deadline)
{
    for (int looks = 0; !DecodeDecided(job); ++looks) {
        if (LoadClock::now() >= deadline) {
            return false;
        }
        if (looks < 200) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    return true;
}

}  // namespace

std::uint32_t SeedFor(std::uint32_t tick, std::uint64_t mix) noexcept
{
    if (mix == 0) {
        return tick / 10;
    }
    // A 64-bit finaliser spreads every bit of the mix over the 32 bits of state.
    std::uint64_t z = mix + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return tick / 10 ^ static_cast<std::uint32_t>(z ^ (z >> 32));
}

std::unique_ptr<CSaverSceneBase> CreateSaverScene(const SceneSetup& setup)
{
    // The first scene of the process takes the process's artwork slots, each
    // further one (a monitor beside the primary) slots of its own; all scenes of
    // one folder draw from one catalogue and bag.
    static bool first = true;
    static std::map<std::string, std::weak_ptr<SharedPictures>> sharedByFolder;
    std::shared_ptr<SharedPictures> shared = sharedByFolder[setup.picturesFolder].lock();
    if (!shared) {
        shared = std::make_shared<SharedPictures>(setup.picturesFolder, setup.picturesLibrary);
        sharedByFolder[setup.picturesFolder] = shared;
    }
    ArtworkSlots& slots = first ? ProcessArtworkSlots() : MoreProcessArtworkSlots();
    first = false;
    return std::make_unique<CSaverScene>(setup, slots, std::move(shared));
}

CSaverScene::CSaverScene(const SceneSetup& setup, ArtworkSlots& slots, std::shared_ptr<SharedPictures> shared)
    : CSettings(setup.iniPath), catalogue(setup.picturesFolder, SystemFolderAccess(), setup.picturesLibrary),
      samplesWhenNoPicture(setup.samplesWhenNoPicture), shared(std::move(shared)), slots(slots)
{
    sleepFunction = [](int milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
}

CSaverScene::~CSaverScene() = default;

void CSaverScene::SetRunMode(int) {}

HRESULT CSaverScene::Initialize()
{
    ThreadRandom().Seed(SeedFor(TickCount(), seedMix));
    return kOk;
}

void CSaverScene::Shutdown() { ReleaseDeviceObjects(); }

bool CSaverScene::HasNewFrame() const { return canvasChanged || !lastShown || *lastShown != pending; }

Composition CSaverScene::ComposeFor(ViewportSize viewport) const
{
    CompositionInput in;
    in.viewportWidth = static_cast<std::uint32_t>(std::max(0, viewport.width));
    in.viewportHeight = static_cast<std::uint32_t>(std::max(0, viewport.height));
    in.displayWidth = displayWidth;
    in.displayHeight = displayHeight;
    in.viewX = viewX;
    in.viewY = viewY;
    in.viewWidth = viewWidth;
    in.viewHeight = viewHeight;
    in.barOffset = barOffset;
    in.progress = progress;
    in.canvasSize = CanvasSide();
    return Compose(in);
}

void CSaverScene::OnFrameMove(Presenter& device, double, float)
{
    // The pause stage reads these at every step (see ArtworkSlots).
    slots.speed = Speed;
    slots.duration = Duration;

    // A picture that could not be decoded or prepared is dropped; the run goes on
    // with the next one unless none can be loaded.
    if (slots.current && slots.current->HasFailed()) DropFailed(slots.current);
    if (retiring && retiring->WorkerEnded()) retiring.reset();
    // While the samples show, the library is walked again whenever a walk is due,
    // not only at picture changes, so that pictures put into it come at the next.
    if (slots.current && slots.current->sample && Pictures().IsLibrary()) (void)Pictures().HasLoadablePicture();

    // 1. The next picture: its stages built here, decoded and prepared on its worker.
    LoadNext();
    // 2. Hand-over, once the next picture is decoded.  A new picture is drawn at
    // the canvas's scale as the settings now ask for it, on what the canvas showed.
    if (!slots.current) {
        HandOver();
        const int scale = CanvasScaleFor(Sharp, device.Viewport().height);
        if (slots.current && canvasSurface && scale != canvasScale) MakeCanvas(device, scale);
    }
    for (ArtworkJob* job : {slots.current.get(), slots.next.get()}) {
        if (job != nullptr && !job->countedAsLoaded && job->IsDecoded() && job->Artwork().IsFullyPrepared()) {
            NoteLoaded(*job);
        }
    }

    // No current artwork (only while the first picture, or one after a device
    // loss, is still decoding): nothing on screen moves and the steps that need an
    // artwork keep their values.  The frame loop's own message waits pace these
    // frames and nothing is composed, so the worker has the processor without a
    // sleep here, and the picture starts at the first frame after its decode.
    if (!slots.current) {
        pending = KeyOf(ComposeFor(device.Viewport()));
        return;
    }
    CArtwork* artwork = &slots.current->Artwork();
    // 3. Nothing drawable: give the processor to the workers.
    if (!artwork->CanDraw()) {
        sleepFunction(kIdleSleepMilliseconds);
    }

    // 4. Displayed size: jumps to the first picture's, then glides.
    const float sourceWidth = static_cast<float>(artwork->SourceWidth());
    const float sourceHeight = static_cast<float>(artwork->SourceHeight());
    if (displayWidth == 0.0f && displayHeight == 0.0f) {
        displayWidth = sourceWidth;
        displayHeight = sourceHeight;
    } else {
        displayWidth = Glide(displayWidth, sourceWidth);
        displayHeight = Glide(displayHeight, sourceHeight);
    }

    // 5. Progress: the mean of its old value and the share of steps done.
    progress =
        (progress + static_cast<double>(artwork->GetStepsDone()) / static_cast<double>(artwork->GetStepCount())) * 0.5;

    // 6. View: toward the current stage's bounds, or back to the whole canvas, in
    // the canvas's texels (the stages' bounds times its scale).
    if (Zoom) {
        Rect bounds{};
        artwork->GetCurrentBounds(bounds);
        const float k = static_cast<float>(canvasScale);
        viewX = Glide(viewX, static_cast<float>(bounds.left) * k);
        viewY = Glide(viewY, static_cast<float>(bounds.top) * k);
        viewWidth = Glide(viewWidth, static_cast<float>(bounds.right - bounds.left) * k);
        viewHeight = Glide(viewHeight, static_cast<float>(bounds.bottom - bounds.top) * k);
    } else {
        viewX = viewX * 9.0f * 0.1f;
        viewY = viewY * 9.0f * 0.1f;
        viewWidth = Glide(viewWidth, static_cast<float>(CanvasSide()));
        viewHeight = Glide(viewHeight, static_cast<float>(CanvasSide()));
    }

    // 7. The bar slides in during the first four stages and out from the fifth.
    if (artwork->GetCurrentStage() >= kBarLeavesAtStage) {
        if (barOffset < kBarHidden) barOffset += kBarSlideStep;
    } else if (barOffset > 0.0) {
        barOffset -= kBarSlideStep;
    }

    // 8. `Speed` steps into the canvas; a finished artwork is dropped.
    DrawSteps(*artwork);
    if (!currentPainted && artwork->GetCurrentStage() >= kPauseStage) {
        currentPainted = true;
        ++picturesPainted;
    }
    if (artwork->IsFinished()) {
        slots.current.reset();  // its worker has ended: every stage is prepared
        ++picturesFinished;
    }
    pending = KeyOf(ComposeFor(device.Viewport()));
}

void CSaverScene::DrawSteps(CArtwork& artwork)
{
    if (!canvasSurface) {
        return;  // no device objects: nothing to draw into
    }
    const std::uint64_t drawsBefore = line.GetDrawCount();
    const std::uint64_t workBefore = line.GetWork();
    ILine& drawer = lineTap != nullptr ? *lineTap : static_cast<ILine&>(line);
    // The sharp canvas's strokes are drawn together, on several threads, at the
    // end (also when a step throws).
    line.HoldStrokes();
    struct DrawHeldAtEnd {
        SoftwareLine& line;
        ~DrawHeldAtEnd() { line.DrawHeldStrokes(); }
    } drawHeld{line};
    (void)drawer.Begin();
    // `Speed` steps, and those a budget-bound frame left over.  The steps stop
    // where the rest would draw nothing (the stage in turn still preparing, the
    // artwork finished); the pause's idle steps are taken at once.  A frame's
    // strokes stop at kFrameStrokeWork, the rest carried to the next frames, so
    // that no Speed can freeze a frame; at the dialog's speeds the budget is
    // never reached and every frame draws exactly its Speed steps.
    // kFrameStrokeWork is 20 to 25 ms of rasterising on a desktop machine of 2026
    // (dabs cost about 3 ns a unit, the fills' wide strokes 2 ns).
    std::int64_t steps = std::min(std::max<std::int64_t>(Speed, 0) + carriedSteps, kMaxCarriedSteps);
    carriedSteps = 0;
    while (steps > 0) {
        const std::int64_t taken = artwork.TakeSteps(drawer, steps);
        if (taken == 0) {
            break;
        }
        steps -= taken;
        if (steps > 0 && line.GetWork() - workBefore >= kFrameStrokeWork) {
            carriedSteps = steps;
            break;
        }
    }
    (void)drawer.End();
    line.DrawHeldStrokes();
    if (line.GetDrawCount() != drawsBefore) {
        canvasChanged = true;
    }
}

void CSaverScene::LoadNext()
{
    if (waitForPreparation) {
        // A failed next picture is found at the hand-over, which waits for it.
        if (!slots.next) StartNextArtwork();
        return;
    }
    const LoadClock::time_point deadline =
        LoadClock::now() + (slots.current ? kLoadBudgetWhileDrawing : kLoadBudgetWhileIdle);
    for (;;) {
        if (slots.next && slots.next->HasFailed()) DropFailed(slots.next);
        if (slots.next) {
            return;  // decoded, or started earlier and still decoding
        }
        StartNextArtwork();
        // Only a job started in this update is waited for, and only within the
        // budget; one still decoding is looked at again by the next update.
        if (!slots.next || !AwaitDecode(*slots.next, deadline)) {
            return;
        }
    }
}

void CSaverScene::StartLoading()
{
    if (slots.current || slots.next || waitForPreparation || Pictures().Pending() || !Pictures().HasLoadablePicture()) {
        return;
    }
    slots.speed = Speed;
    slots.duration = Duration;
    StartNextArtwork();
}

void CSaverScene::StartNextArtwork()
{
    if (Pictures().Pending()) {
        return;  // the library's first walk is still on its way: nothing to choose from yet
    }
    const std::string path = Pictures().NextPath(Bag());
    if (path.empty() || Pictures().NoneLoadable()) {
        if (path.empty()) {
            NoPictureCanBeLoaded(kFileNotFound,
                                 Pictures().Folder().empty()
                                     ? std::string("no pictures folder is known")
                                     : "no picture in '" + Pictures().Folder() + "' (empty or missing folder)");
        }
        StartSample();  // every picture of the folder failed: reported already
        return;
    }
    slots.next = std::make_unique<ArtworkJob>(path, HighQuality, slots.Timing(), First);
    ++picturesTried;
}

void CSaverScene::StartSample()
{
    // A fresh source each time (256 KiB, drawn in about a millisecond): nothing
    // of it stays while the folder's pictures are shown.
    int& variant = NextSample();
    auto image = std::make_unique<SourceImage>();
    SampleSource(variant, *image);
    slots.next = std::make_unique<ArtworkJob>(*image, "sample picture " + std::to_string(variant % kSamplePictureCount),
                                              HighQuality, slots.Timing(), First);
    slots.next->sample = true;
    variant = (variant + 1) % kSamplePictureCount;
}

void CSaverScene::TakeFolderPicturesAgain()
{
    // At a picture change while sample pictures are shown: once the folder holds a
    // picture again, the sample prepared as the next one gives way to it.
    if (!samplesWhenNoPicture || !slots.next || !slots.next->sample || !Pictures().HasLoadablePicture()) {
        return;
    }
    slots.next->Cancel();
    if (slots.next->WorkerEnded() || waitForPreparation) {
        slots.next.reset();
    } else {
        if (retiring) retiring.reset();  // told to stop a picture earlier: ended by now, or about to
        retiring = std::move(slots.next);
    }
    StartNextArtwork();
}

std::string CSaverScene::MissingPicturesFolder() const
{
    if (!slots.current || !slots.current->sample) {
        return std::string();
    }
    const std::string& folder = Catalogue().Folder();
    return folder.empty() ? std::string("?") : folder;
}

void CSaverScene::HandOver()
{
    TakeFolderPicturesAgain();
    if (waitForPreparation) {
        // Taken over only fully prepared; a picture that failed is dropped and the
        // one after it tried at once, so broken files cost no frames and the frames
        // do not depend on how fast a worker failed.
        while (slots.next) {
            slots.next->WaitForWorker();
            if (!slots.next->HasFailed()) {
                break;
            }
            DropFailed(slots.next);
            StartNextArtwork();
        }
    }
    if (!slots.next || !slots.next->IsDecoded()) {
        return;
    }
    slots.current = std::move(slots.next);
    carriedSteps = 0;
    progress = 0.0;
    currentPainted = false;
}

void CSaverScene::NoteLoaded(ArtworkJob& job)
{
    job.countedAsLoaded = true;
    Pictures().NoteLoaded();
}

void CSaverScene::DropFailed(std::unique_ptr<ArtworkJob>& slot)
{
    std::unique_ptr<ArtworkJob> job = std::move(slot);
    const std::string path = job->Path();
    const HRESULT code = job->FailureCode();
    const std::string message = job->FailureMessage();
    job.reset();  // waits for its worker, which has ended or is ending
    if (reported.insert(path).second) {
        WriteDiagnosticF("Kanvo: skipping a picture: %s\n", PrintableText(message).c_str());
    }
    // Judged on the catalogue's last scan: no folder scan here.
    if (Pictures().NoteFailed(path)) {
        NoPictureCanBeLoaded(code, message + " (no picture in '" + Pictures().Folder() + "' can be loaded)");
    }
}

void CSaverScene::NoPictureCanBeLoaded(HRESULT code, const std::string& why)
{
    // This is the one place that decides what a folder without a loadable picture
    // does: the saver paints its sample pictures (the caller starts them); a tool
    // ends the run with the reason.
    if (samplesWhenNoPicture) {
        return;
    }
    throw ResultError(code, why);
}

}  // namespace kanvo
