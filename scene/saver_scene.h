// The saver's scene: every frame it keeps the next picture's artwork decoding and
// preparing on a worker thread, hands it over when the current one is gone, spends
// `Speed` drawing steps of the current artwork on the canvas, and moves the values
// the composition shows (displayed size, view, progress, the bar's slide).  It is
// the settings record too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "config/settings.h"
#include "present/presenter.h"
#include "raster/software_line.h"
#include "raster/surface.h"
#include "scene/artwork_slots.h"
#include "scene/composition.h"
#include "scene/picture_list.h"
#include "scene/saver_scene_base.h"

namespace kanvo {

// The main generator's seed at `tick` (milliseconds since boot): tick / 10, with
// `mix` (0: none) stirred in.
std::uint32_t SeedFor(std::uint32_t tick, std::uint64_t mix) noexcept;

class CSaverScene : public CSaverSceneBase, public CSettings {
public:
    // The settings come from setup.iniPath (defaults when it is empty); the
    // artworks live in `slots` (the process's own unless a test gives others).
    // `shared`: the catalogue and bag to draw from with other scenes (none: the
    // scene's own).
    explicit CSaverScene(const SceneSetup& setup, ArtworkSlots& slots = ProcessArtworkSlots(),
                         std::shared_ptr<SharedPictures> shared = nullptr);
    ~CSaverScene() override;

    void SetRunMode(int mode) override;
    HRESULT Initialize() override;
    void Shutdown() override;
    HRESULT CreateDeviceObjects(Presenter& device) override;
    void ReleaseDeviceObjects() override;
    std::uint32_t GetClearFlags() override { return kClearTarget; }
    std::uint32_t GetClearColor() override { return 0xFF000000u; }
    void OnFrameMove(Presenter& device, double time, float elapsed) override;
    void Render(Presenter& device, double time, float elapsed) override;
    CSettings& GetSettings() override { return *this; }
    const char* GetAppName() override { return "Kanvo"; }
    bool HasNewFrame() const override;
    void FrameNotShown() override;
    // A picture of the folder only: the samples and the report of a folder
    // without pictures wait for the first update.
    void StartLoading() override;
    std::optional<std::vector<Rect>> FrameDamage(ViewportSize viewport) const override;
    void MixIntoSeed(std::uint64_t value) override { seedMix = value; }
    std::string MissingPicturesFolder() const override;

    // For tools and tests.
    // What the update does when nothing is drawable (normally: sleep that long).
    using SleepFunction = std::function<void(int milliseconds)>;
    void SetSleepFunction(SleepFunction sleep) { sleepFunction = std::move(sleep); }
    // Makes the frames depend only on the pictures, the settings and the main
    // generator: each artwork is taken over only once its worker has prepared all
    // of it (or failed), instead of drawing around the preparation.
    void SetWaitForPreparation(bool wait) noexcept { waitForPreparation = wait; }
    // Artworks that reached their pause (the picture painted) and that finished.
    int PicturesPainted() const noexcept { return picturesPainted; }
    int PicturesFinished() const noexcept { return picturesFinished; }
    // The stroke work (SoftwareLine::GetWork) an update may draw; the steps past
    // it are carried to the next updates.
    static constexpr std::uint64_t kFrameStrokeWork = std::uint64_t{8} << 20;
    // The line drawer the strokes go through.
    const SoftwareLine& Line() const noexcept { return line; }
    SoftwareLine& Line() noexcept { return line; }
    // Has the artwork draw through `tap` (a tool that records the strokes, say),
    // which passes every call on to Line(); null: straight to Line().  The tap
    // must outlive its use.
    void SetLineTap(ILine* tap) noexcept { lineTap = tap; }
    // Pictures whose loading was started (each pick of the catalogue).
    int PicturesTried() const noexcept { return picturesTried; }
    // The canvas the strokes land in; null without device objects.
    const Surface* CanvasSurface() const noexcept { return canvasSurface.get(); }
    // The canvas's scale (1, or with Sharp 2, 4 or 8: CanvasScaleFor the viewport's
    // height when it was made) and its texels a side.  The view values are in its
    // texels.
    int CanvasScale() const noexcept { return canvasScale; }
    int CanvasSide() const noexcept { return kCanvasSize * canvasScale; }
    ArtworkSlots& Slots() noexcept { return slots; }
    const PictureCatalogue& Catalogue() const noexcept { return shared ? shared->catalogue : catalogue; }
    // The composition the update's values give on `viewport`.
    Composition ComposeFor(ViewportSize viewport) const;

    // The values the composition shows, kept by the update.
    float displayWidth = 0.0f;
    float displayHeight = 0.0f;
    CPictureList pictures;
    float viewX = 0.0f;
    float viewY = 0.0f;
    float viewWidth = 256.0f;
    float viewHeight = 256.0f;
    double barOffset = 20.0;
    double progress = 0.0;

private:
    void LoadNext();
    void StartNextArtwork();
    void StartSample();
    void TakeFolderPicturesAgain();
    void HandOver();
    void DropFailed(std::unique_ptr<ArtworkJob>& slot);
    void NoPictureCanBeLoaded(HRESULT code, const std::string& why);
    void NoteLoaded(ArtworkJob& job);
    void DrawSteps(CArtwork& artwork);
    // Makes the canvas at `scale` from what the old one shows (white when there
    // was none), and its texture; the view keeps its place on the canvas.
    void MakeCanvas(Presenter& device, int scale);
    // The canvas texels changed since the last composed frame.
    std::vector<Rect> ChangedTexels() const;

    PictureCatalogue catalogue;
    int ownNextSample = 0;
    bool samplesWhenNoPicture = false;
    // A sample picture's job given up for a picture of the folder, kept until its
    // worker (told to stop) has ended, so that no update waits for it.
    std::unique_ptr<ArtworkJob> retiring;
    // The catalogue and bag this scene shares with other monitors' (none: its own).
    std::shared_ptr<SharedPictures> shared;
    PictureCatalogue& Pictures() noexcept { return shared ? shared->catalogue : catalogue; }
    CPictureList& Bag() noexcept { return shared ? shared->bag : pictures; }
    int& NextSample() noexcept { return shared ? shared->nextSample : ownNextSample; }
    std::uint64_t seedMix = 0;
    ArtworkSlots& slots;
    SleepFunction sleepFunction;
    bool waitForPreparation = false;

    // Device objects: the canvas (a surface the line drawer writes, streamed into
    // its texture when it changed) and the bar image.
    std::unique_ptr<Surface> canvasSurface;
    SoftwareLine line;
    ILine* lineTap = nullptr;
    std::unique_ptr<PresenterTexture> canvas;
    std::unique_ptr<PresenterTexture> barImage;
    bool canvasChanged = false;
    // The texture needs every texel, not only the line drawer's damage.
    bool canvasWhole = false;
    int canvasScale = 1;

    // What the last composed frame showed; empty after a device reset.
    std::optional<CompositionKey> lastShown;
    CompositionKey pending;
    // The viewport the last frame was composed on.  The canvas texels changed
    // since are the line drawer's damage, cleared by each composed frame.
    ViewportSize shownViewport;

    // Every picture reported as skipped, so that each is reported once.
    std::set<std::string> reported;

    // Steps a budget-bound update left for the next (see DrawSteps).
    std::int64_t carriedSteps = 0;

    int picturesPainted = 0;
    int picturesFinished = 0;
    int picturesTried = 0;
    bool currentPainted = false;
};

}  // namespace kanvo
