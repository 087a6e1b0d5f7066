// The main thread's frame with one scene a monitor: 1, 2 and 3 scenes, each on a
// 1920 x 1080 frame of its own in memory (the software renderer), updated and
// composed as the full-screen run does every frame, at Speed 50 in the region-fill
// and dab stages.  Beside it, pixman's bilinear scaling of a 256 x 256 canvas to
// the same rectangles (the anchor of the frame goal: each monitor's frame at most
// 1.3 x that).  Prints its figures.
//   bench/monitors [--quick]
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "picture/png_image.h"
#include "present/memory_presenter.h"
#include "scene/saver_scene.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_picture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Monitor {
    explicit Monitor(const std::string& folder) : scene(kanvo::SceneSetup{"", folder}, slots)
    {
        scene.SetSleepFunction([](int) {});
        scene.SetWaitForPreparation(true);
        kanvo::ThrowIfFailed(scene.CreateDeviceObjects(screen), "device objects");
    }
    ~Monitor() { scene.Shutdown(); }
    void Frame()
    {
        scene.OnFrameMove(screen, 0.0, 0.0f);
        if (scene.HasNewFrame()) {
            screen.Clear(scene.GetClearColor());
            scene.Render(screen, 0.0, 0.0f);
            screen.Present();
        }
    }
    int Stage() const { return slots.current ? slots.current->Artwork().GetCurrentStage() : -1; }
    kanvo::MemoryPresenter screen{kWidth, kHeight};
    kanvo::ArtworkSlots slots;
    kanvo::CSaverScene scene;
};

// pixman's bilinear scale of a canvas into a 3:2 picture's rectangle on the frame.
double PixmanFrame(int frames)
{
    std::vector<std::uint32_t> canvas(256 * 256, 0x00808080u);
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, 256, 256, canvas.data(), 256 * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, frame.data(), kWidth * 4);
    const int dw = 1620;
    const int dh = 1080;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(256.0 / dw), pixman_double_to_fixed(256.0 / dh));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        canvas[static_cast<std::size_t>(i) % canvas.size()] ^= 0x00FFFFFFu;
        const auto start = Clock::now();
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, (kWidth - dw) / 2, 0, dw, dh);
        times.push_back(Ms(Clock::now() - start));
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return Median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int frames = quick ? 30 : 200;
    kanvo::test::TempDir dir("kanvo-bench-monitors");
    for (int i = 0; i < 3; ++i) {
        const kanvo::ArgbImage image = kanvo::DrawSamplePicture(1500, 1000, i);
        char name[16];
        std::snprintf(name, sizeof name, "p%d.png", i);
        kanvo::WritePngFile(dir.File(name), image.texels.data(), 1500, 1000, 1500, false);
    }
    const double anchor = PixmanFrame(frames);
    std::printf("anchor: pixman bilinear 256 -> 1620 x 1080 on a 1920 x 1080 frame, median %.2f ms a monitor\n",
                anchor);
    for (const int stage : {2, 4}) {
        for (int count = 1; count <= 3; ++count) {
            std::vector<std::unique_ptr<Monitor>> monitors;
            for (int i = 0; i < count; ++i) monitors.push_back(std::make_unique<Monitor>(dir.Path().string()));
            for (auto& m : monitors) {
                m->scene.Speed = 20000;
                while (m->Stage() < stage) m->Frame();
                m->scene.Speed = 50;
            }
            std::vector<double> times;
            for (int i = 0; i < frames; ++i) {
                const auto start = Clock::now();
                for (auto& m : monitors) m->Frame();
                times.push_back(Ms(Clock::now() - start));
            }
            const double all = Median(times);
            std::printf("%d monitor%s, %-11s, Speed 50: frame median %.2f ms, %.2f ms a monitor (%.2f x pixman)\n",
                        count, count == 1 ? " " : "s", stage == 2 ? "region fill" : "dab", all, all / count,
                        all / count / anchor);
        }
    }
    return 0;
}
