// The main thread's cost of a frame at 1920 x 1080 on the software renderer: the
// update, the composition and the presentation into the memory frame, at Speed 50
// and 250 in the region-fill and the dab stages; beside it pixman's bilinear
// scaling of the same 256 x 256 canvas to the same rectangle, as the anchor.  Also
// the longest main-thread frame around picture changes with 24-megapixel JPEGs,
// a frame of the settled pause, and the longest update of a whole picture at a
// Speed far past the dialog's.  Then the frames where only strokes (and the bar)
// changed, drawn from damage, beside the same frames drawn whole and pixman's
// whole scaling, at 1920 x 1080 and 3840 x 2160.  Then the sharp canvas (Sharp on:
// 1024 x 1024 at 1920 x 1080, 2048 x 2048 at 3840 x 2160) against the same runs at
// scale 1 and pixman's scaling of that canvas: the main-thread frame as the saver
// draws it on the software renderer (from damage where the scene gives it), in
// every stage, at Speed 50 and 250, with a photograph and with a flat picture
// whose fills are all of the widest strokes; and the canvas's memory.  Prints its
// figures.  (pixman's anchors scale on one thread; the saver's frames use the band
// threads, present/pixman_frame.h.)  --damage: only the frames drawn from damage
// (for profiling them).
//   bench/frame [--quick] [--sharp-only] [--damage]
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "picture/png_image.h"
#include "present/memory_presenter.h"
#include "scene/saver_scene.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_picture.h"

namespace {

using Clock = std::chrono::steady_clock;
using kanvo::CSaverScene;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    double mean = 0;
    double max = 0;
    double median = 0;
};

Figures Summarise(std::vector<double> times)
{
    Figures f;
    if (times.empty()) return f;
    f.mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
    f.max = *std::max_element(times.begin(), times.end());
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    return f;
}

// The update's share of the last frame, in milliseconds.
double lastUpdate = 0;

// Whether the last frame was drawn whole (not from damage).
bool lastWhole = true;

// One frame as the window layer runs it; returns the milliseconds spent.  With
// `damage`, only the area the scene reports changed is drawn again, as the run
// modes do on the software renderer; without, every frame is drawn whole.
double Frame(CSaverScene& scene, kanvo::MemoryPresenter& screen, bool damage = false)
{
    const auto start = Clock::now();
    scene.OnFrameMove(screen, 0.0, 0.0f);
    lastUpdate = Ms(Clock::now() - start);
    if (scene.HasNewFrame()) {
        const std::optional<std::vector<kanvo::Rect>> area =
            damage && screen.KeepsFrame() ? scene.FrameDamage(screen.Viewport()) : std::nullopt;
        lastWhole = !area;
        if (area) screen.SetClipRects(*area);
        screen.Clear(scene.GetClearColor());
        scene.Render(screen, 0.0, 0.0f);
        if (area) {
            screen.SetClip(nullptr);
            screen.PresentOnly(*area);
        }
        screen.Present();
    }
    return Ms(Clock::now() - start);
}

void WritePng(const kanvo::test::TempDir& dir, const std::string& name, int w, int h, int variant)
{
    const kanvo::ArgbImage image = kanvo::DrawSamplePicture(w, h, variant);
    kanvo::WritePngFile(dir.File(name), image.texels.data(), w, h, w, false);
}

struct Rig {
    explicit Rig(const std::string& folder, int width = kWidth, int height = kHeight, bool sharp = false)
        : screen(width, height), scene(kanvo::SceneSetup{"", folder}, slots)
    {
        scene.SetSleepFunction([](int) {});
        scene.SetWaitForPreparation(true);
        scene.Sharp = sharp;
        kanvo::ThrowIfFailed(scene.CreateDeviceObjects(screen), "device objects");
    }
    ~Rig() { scene.Shutdown(); }
    kanvo::MemoryPresenter screen;
    kanvo::ArtworkSlots slots;
    CSaverScene scene;
};

// Frames at `speed` while the current artwork is in `stage`, reached quickly.
Figures StageFrames(const std::string& folder, int stage, int speed, int frames, double& update)
{
    Rig rig(folder);
    rig.scene.Speed = 20000;
    while (!rig.slots.current || rig.slots.current->Artwork().GetCurrentStage() < stage) Frame(rig.scene, rig.screen);
    rig.scene.Speed = speed;
    std::vector<double> times;
    std::vector<double> updates;
    for (int i = 0; i < frames && rig.slots.current->Artwork().GetCurrentStage() == stage; ++i) {
        times.push_back(Frame(rig.scene, rig.screen));
        updates.push_back(lastUpdate);
    }
    update = Summarise(updates).mean;
    return Summarise(times);
}

// Frames at Speed 50 in `stage` on a `width` x `height` frame, drawn whole every
// frame and from damage, in one run over the same frames: two rigs side by
// side, the same picture and settings.  Only the frames the damaged rig drew
// from damage count (the medians of both over those frames); `wholeShare` is the
// share of its frames drawn whole.
struct Pair {
    Figures whole;
    Figures damaged;
    double wholeShare = 0;
};

Pair DamageFrames(const std::string& folder, int stage, int width, int height, int frames)
{
    Rig full(folder, width, height);
    Rig damaged(folder, width, height);
    for (Rig* rig : {&full, &damaged}) {
        rig->scene.Speed = 20000;
        while (!rig->slots.current || rig->slots.current->Artwork().GetCurrentStage() < stage) {
            Frame(rig->scene, rig->screen, rig == &damaged);
        }
        rig->scene.Speed = 50;
    }
    std::vector<double> wholeTimes;
    std::vector<double> damagedTimes;
    int wholeFrames = 0;
    int count = 0;
    for (; count < frames && damaged.slots.current && damaged.slots.current->Artwork().GetCurrentStage() == stage;
         ++count) {
        const double t = Frame(damaged.scene, damaged.screen, true);
        const bool whole = lastWhole;
        const double f = Frame(full.scene, full.screen, false);
        if (whole) {
            ++wholeFrames;
            continue;
        }
        damagedTimes.push_back(t);
        wholeTimes.push_back(f);
    }
    Pair pair{Summarise(wholeTimes), Summarise(damagedTimes), count > 0 ? static_cast<double>(wholeFrames) / count : 0};
    return pair;
}

// A whole picture at a Speed far past any the dialog sets: the longest update
// (the frame's stroke work is bounded, the rest carried to the next frames).
void HugeSpeed(const std::string& folder, int speed, int width = kWidth, int height = kHeight, bool sharp = false)
{
    // As the saver runs: drawing around the preparation, which is not waited for.
    kanvo::MemoryPresenter screen(width, height);
    kanvo::ArtworkSlots slots;
    CSaverScene scene(kanvo::SceneSetup{"", folder}, slots);
    scene.Sharp = sharp;
    scene.SetSleepFunction([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    kanvo::ThrowIfFailed(scene.CreateDeviceObjects(screen), "device objects");
    scene.Speed = speed;
    scene.Duration = 1;
    std::vector<double> updates;
    while (scene.PicturesFinished() < 1) {
        Frame(scene, screen);
        updates.push_back(lastUpdate);
    }
    scene.Shutdown();
    const Figures f = Summarise(updates);
    std::printf("Speed %d, a whole picture at %d x %d, scale %d: %zu frames, longest update %.2f ms, mean %.2f ms\n",
                speed, width, height, scene.CanvasScale(), updates.size(), f.max, f.mean);
}

// pixman's bilinear scaling of a `side` x `side` canvas (256 unless told) into the
// display rectangle of a 3:2 picture on a `width` x `height` frame (1920 x 1080
// unless told).
Figures PixmanAnchor(int frames, int width = kWidth, int height = kHeight, int side = 256)
{
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<std::uint32_t>(i * 2654435761u) >> 8;
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, side, side, canvas.data(), side * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, frame.data(), width * 4);
    const int dh = height;
    const int dw = dh * 3 / 2;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(side) / dw),
                                pixman_double_to_fixed(static_cast<double>(side) / dh));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        canvas[static_cast<std::size_t>(i) % canvas.size()] ^= 0x00FFFFFFu;  // the canvas changed
        const auto start = Clock::now();
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, (width - dw) / 2, 0, dw, dh);
        times.push_back(Ms(Clock::now() - start));
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return Summarise(times);
}

// The saver as it runs (no waiting for preparation), through picture changes with
// 24-megapixel JPEGs: the longest main-thread frame, the idle sleeps of the update not
// counted.
void PictureChanges(int changes)
{
    kanvo::test::TempDir dir("kanvo-bench-frame");
    for (int i = 0; i < 3; ++i) {
        const kanvo::ArgbImage image = kanvo::DrawSamplePicture(6000, 4000, i);
        kanvo::fixtures::Picture picture(6000, 4000);
        for (std::size_t k = 0; k < image.texels.size(); ++k) {
            const std::uint32_t t = image.texels[k];
            picture.rgba[k * 4] = static_cast<std::uint8_t>(t >> 16);
            picture.rgba[k * 4 + 1] = static_cast<std::uint8_t>(t >> 8);
            picture.rgba[k * 4 + 2] = static_cast<std::uint8_t>(t);
            picture.rgba[k * 4 + 3] = 255;
        }
        kanvo::fixtures::Write(dir.File("photo" + std::to_string(i) + ".jpg"), kanvo::fixtures::JpegBytes(picture));
    }
    kanvo::MemoryPresenter screen(kWidth, kHeight);
    kanvo::ArtworkSlots slots;
    CSaverScene scene(kanvo::SceneSetup{"", dir.Path().string()}, slots);
    double slept = 0;
    scene.SetSleepFunction([&](int ms) {
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        slept += Ms(Clock::now() - start);
    });
    scene.Speed = 2000;
    scene.Duration = 0;
    kanvo::ThrowIfFailed(scene.CreateDeviceObjects(screen), "device objects");
    std::vector<double> changeFrames;
    std::vector<double> all;
    const kanvo::CArtwork* current = nullptr;
    while (scene.PicturesFinished() < changes) {
        slept = 0;
        const double t = Frame(scene, screen) - slept;
        all.push_back(t);
        const kanvo::CArtwork* now = slots.current ? &slots.current->Artwork() : nullptr;
        if (now != current) changeFrames.push_back(t);  // a hand-over or a drop
        current = now;
    }
    const Figures f = Summarise(all);
    std::printf("picture changes (24-megapixel JPEGs, Speed 2000): %zu frames, longest %.2f ms, "
                "longest at a change %.2f ms, mean %.2f ms\n",
                all.size(), f.max, Summarise(changeFrames).max, f.mean);
    scene.Shutdown();
}

// Frames with only strokes changed, from damage, against the whole frame and
// pixman at the same size.
void DamageRows(const std::string& folder, int frames)
{
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        const Figures pixman = PixmanAnchor(frames, width, height);
        for (const auto& [stage, index] : {std::pair{"region fill", 2}, std::pair{"dab", 4}}) {
            const Pair pair = DamageFrames(folder, index, width, height, frames);
            std::printf("%d x %d, Speed 50, %-11s, only strokes changed: from damage median %.3f ms (max %.2f), "
                        "whole frame median %.2f ms, pixman %.2f ms: %.3f x the whole frame, %.3f x pixman; "
                        "%.1f %% of the frames drawn whole\n",
                        width, height, stage, pair.damaged.median, pair.damaged.max, pair.whole.median, pixman.median,
                        pair.damaged.median / pair.whole.median, pair.damaged.median / pixman.median,
                        100.0 * pair.wholeShare);
        }
    }
}

// The process's resident memory, in bytes (0 where /proc is not there).
double ResidentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    long pages = 0;
    long resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? static_cast<double>(resident) * 4096.0 : 0;
}

// Per stage, the frames of whole paintings as the saver draws them on the
// software renderer: from damage where the scene gives it, else whole.
struct StageRun {
    std::vector<double> frames[7];
    std::vector<double> updates[7];
    std::size_t canvasBytes = 0;  // resident memory the canvas took
    int scale = 1;
};

StageRun PaintingFrames(const std::string& folder, int width, int height, bool sharp, int speed, int paintings)
{
    StageRun run;
    const double before = ResidentBytes();
    Rig rig(folder, width, height, sharp);
    rig.scene.Speed = speed;
    rig.scene.Duration = 1;
    run.scale = rig.scene.CanvasScale();
    bool measured = false;
    while (rig.scene.PicturesFinished() < paintings) {
        const int stage = rig.slots.current ? rig.slots.current->Artwork().GetCurrentStage() : -1;
        const double t = Frame(rig.scene, rig.screen, true);
        if (!measured) {
            // The canvas, its texture and the frame, all touched by the first frame.
            run.canvasBytes = static_cast<std::size_t>(std::max(0.0, ResidentBytes() - before));
            measured = true;
        }
        if (stage >= 0 && stage < 7) {
            run.frames[stage].push_back(t);
            run.updates[stage].push_back(lastUpdate);
        }
    }
    return run;
}

// The sharp canvas against scale 1 and against pixman's scaling of each canvas.
void SharpCanvas(const std::string& photo, const std::string& flat, bool quick)
{
    static const char* const kStages[7] = {"contour 4", "contour 8", "fill 8", "fill 64", "dab", "pause", "wipe"};
    const int paintings = quick ? 1 : 2;
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        const int scale = kanvo::CanvasScaleFor(true, height);
        const Figures anchor1 = PixmanAnchor(quick ? 20 : 100, width, height);
        const Figures anchorK = PixmanAnchor(quick ? 20 : 100, width, height, 256 * scale);
        std::printf("sharp canvas at %d x %d: scale %d (%d x %d); pixman bilinear of the 256 canvas %.2f ms, of the "
                    "sharp one %.2f ms (whole frame, median)\n",
                    width, height, scale, 256 * scale, 256 * scale, anchor1.median, anchorK.median);
        for (const auto& [name, folder] : {std::pair{"photograph", photo}, std::pair{"flat picture", flat}}) {
            for (const int speed : {50, 250}) {
                const StageRun plain = PaintingFrames(folder, width, height, false, speed, paintings);
                const StageRun sharp = PaintingFrames(folder, width, height, true, speed, paintings);
                std::printf("  %s, Speed %d (frames from damage; mean / median / max ms; update = drawing the strokes, "
                            "mean / max):\n",
                            name, speed);
                for (int stage = 0; stage < 7; ++stage) {
                    const Figures a = Summarise(plain.frames[stage]);
                    const Figures b = Summarise(sharp.frames[stage]);
                    const Figures ua = Summarise(plain.updates[stage]);
                    const Figures ub = Summarise(sharp.updates[stage]);
                    std::printf(
                        "    %-9s %5zu frames  scale 1: %6.3f / %6.3f / %6.3f (update %6.3f / %6.3f)  scale %d: "
                        "%6.3f / %6.3f / %6.3f (update %6.3f / %6.3f)  %5.2f x scale 1 (median %5.2f x, max "
                        "%5.2f x), %5.2f x pixman of the sharp canvas%s\n",
                        kStages[stage], sharp.frames[stage].size(), a.mean, a.median, a.max, ua.mean, ua.max, scale,
                        b.mean, b.median, b.max, ub.mean, ub.max, a.mean > 0 ? b.mean / a.mean : 0.0,
                        a.median > 0 ? b.median / a.median : 0.0, a.max > 0 ? b.max / a.max : 0.0,
                        b.mean / anchorK.median, b.max > 8.0 ? "  OVER 8 ms" : "");
                }
                if (speed == 50 && folder == photo) {
                    std::printf("    canvas memory (resident, with its texture and the frame): scale 1 %.1f MiB, "
                                "scale %d %.1f MiB\n",
                                static_cast<double>(plain.canvasBytes) / 1048576.0, scale,
                                static_cast<double>(sharp.canvasBytes) / 1048576.0);
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    bool sharpOnly = false;
    bool damageOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--sharp-only") == 0) {
            sharpOnly = true;
        } else if (std::strcmp(argv[i], "--damage") == 0) {
            damageOnly = true;
        } else {
            std::fprintf(stderr, "frame: unknown option %s (usage: frame [--quick] [--sharp-only] [--damage])\n",
                         argv[i]);
            return 2;
        }
    }
    const int frames = quick ? 30 : 300;
    kanvo::test::TempDir dir("kanvo-bench-frame");
    WritePng(dir, "landscape.png", 1500, 1000, 0);
    if (damageOnly) {
        DamageRows(dir.Path().string(), frames);
        return 0;
    }
    {
        // Two flat halves: the fill stages' strokes are all of their widest.
        std::vector<std::uint32_t> texels(1500 * 1000);
        for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = i % 1500 < 750 ? 0xFF3060C0u : 0xFFD09020u;
        std::filesystem::create_directory(dir.File("flat"));
        kanvo::WritePngFile(dir.File("flat/flat.png"), texels.data(), 1500, 1000, 1500, false);
    }
    SharpCanvas(dir.Path().string(), dir.File("flat"), quick);
    // The budget counts the work at scale 1: at scale 8 a budget-bound frame
    // rasterises up to 64 times the texels.
    HugeSpeed(dir.Path().string(), 100000000, 3840, 2160, true);
    if (sharpOnly) return 0;

    const Figures anchor = PixmanAnchor(frames);
    std::printf("frame %d x %d, software renderer; anchor: pixman bilinear 256 -> 1620 x 1080: mean %.2f ms "
                "(median %.2f)\n",
                kWidth, kHeight, anchor.mean, anchor.median);
    struct Row {
        const char* stage;
        int index;
        int speed;
    };
    for (const Row row :
         {Row{"region fill", 2, 50}, Row{"dab", 4, 50}, Row{"region fill", 2, 250}, Row{"dab", 4, 250}}) {
        double update = 0;
        const Figures f = StageFrames(dir.Path().string(), row.index, row.speed, frames, update);
        std::printf("Speed %3d, %-11s: mean %.2f ms (update %.2f, composition and present %.2f), median %.2f, "
                    "max %.2f  (%.2f x pixman)\n",
                    row.speed, row.stage, f.mean, update, f.mean - update, f.median, f.max, f.mean / anchor.mean);
    }

    DamageRows(dir.Path().string(), frames);

    {
        Rig rig(dir.Path().string());
        rig.scene.Speed = 20000;
        rig.scene.Duration = 1000;
        while (rig.scene.PicturesPainted() < 1) Frame(rig.scene, rig.screen);
        rig.scene.Speed = 50;
        for (int i = 0; i < 300; ++i) Frame(rig.scene, rig.screen);  // the view settles
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) times.push_back(Frame(rig.scene, rig.screen));
        const Figures f = Summarise(times);
        std::printf("settled pause: mean %.4f ms, max %.4f ms\n", f.mean, f.max);
    }
    HugeSpeed(dir.Path().string(), 100000000);
    HugeSpeed(dir.Path().string(), 2147483647);
    PictureChanges(quick ? 2 : 4);
    return 0;
}
