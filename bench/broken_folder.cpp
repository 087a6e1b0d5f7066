// A pictures folder of broken files: how long the saver takes to reach its "no
// picture ... can be loaded" end, and to paint the first good picture hidden among
// them.  The files are tiny (a picture extension, bad bytes) and made in a
// temporary folder.  Each figure is measured two ways where it applies:
//   kanvo-render   the tool's run, as fast as it goes (it exits 1 with the error);
//   60 Hz scene    the saver's scene driven at 60 updates a second of wall time
//                  (the loop sleeps to the next 1/60 s tick between updates).
// Goals: 10,000 broken files end in <= 10 s, 100,000 in <= 60 s; a few good
// pictures among 10,000 broken ones: the first on screen within 2 s.
//
//   bench/broken_folder [--counts N,N...] [--good G] [--seeds S] [--render PATH]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/random.h"
#include "core/result.h"
#include "picture/png_image.h"
#include "present/memory_presenter.h"
#include "scene/artwork_slots.h"
#include "scene/saver_scene.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_picture.h"

extern char** environ;

namespace kanvo {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `broken` tiny files that claim to be pictures, and `good` sample pictures.
void FillFolder(const std::string& folder, int broken, int good)
{
    const char* kinds[] = {".jpg", ".png", ".bmp", ".tga"};
    for (int i = 0; i < broken; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/broken-%06d%s", i, kinds[i % 4]);
        std::ofstream(folder + name, std::ios::binary) << "\xFF\xD8 not a picture " << i;
    }
    for (int i = 0; i < good; ++i) {
        const ArgbImage image = DrawSamplePicture(640, 480, i);
        WritePngFile(folder + "/good-" + std::to_string(i) + ".png", image.texels.data(), 640, 480, 640, false);
    }
}

struct RenderRun {
    double seconds = 0.0;
    int exitCode = -1;
    std::string lastLine;
};

// kanvo-render on the folder; its standard error goes to a file beside the folder.
RenderRun RunRender(const std::string& render, const std::string& folder, const std::string& work)
{
    RenderRun run;
    const std::string errors = work + "/render-errors.txt";
    std::vector<std::string> args = {render, "--pictures-dir", folder, "--out",  work + "/frames", "--every",
                                     "0",    "--seed",         "1",    "--size", "320x200"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, render.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.lastLine = std::string("cannot start ") + render + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.seconds = SecondsSince(start);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errors);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) run.lastLine = line;
    }
    return run;
}

struct SceneRun {
    double seconds = 0.0;  // to the end, or to the first good picture on screen
    double firstStroke = -1.0;
    long long updates = 0;
    int scans = 0;
    std::string outcome;
};

// The saver's scene at 60 updates a second until it ends with an error or, with
// `untilGood`, until a picture is on screen and its first strokes are drawn.
SceneRun RunScene(const std::string& folder, std::uint32_t seed, bool untilGood)
{
    SceneRun run;
    MemoryPresenter presenter(1280, 720);
    ArtworkSlots slots;
    CSaverScene scene(SceneSetup{"", folder}, slots);
    scene.Initialize();
    ThreadRandom().Seed(seed);
    ThrowIfFailed(scene.CreateDeviceObjects(presenter), "creating the canvas");
    // Standard error would get a line for every broken file.
    std::fflush(stderr);
    const int savedErrors = ::dup(2);
    const int nullFd = ::open("/dev/null", O_WRONLY);
    ::dup2(nullFd, 2);
    ::close(nullFd);
    const Clock::time_point start = Clock::now();
    const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
    Clock::time_point next = start;
    bool onScreen = false;
    try {
        for (;;) {
            std::this_thread::sleep_until(next);
            next += tick;
            scene.OnFrameMove(presenter, 0.0, 0.0f);
            ++run.updates;
            if (scene.HasNewFrame()) {
                presenter.Clear(scene.GetClearColor());
                scene.Render(presenter, 0.0, 0.0f);
                presenter.Present();
            }
            if (untilGood && !onScreen && slots.current != nullptr) {
                onScreen = true;
                run.seconds = SecondsSince(start);
                run.outcome = "on screen: " + slots.current->Path().substr(folder.size() + 1);
            }
            if (onScreen && slots.current != nullptr && slots.current->Artwork().GetStepsDone() > 0) {
                run.firstStroke = SecondsSince(start);
                break;
            }
            if (SecondsSince(start) > 300.0) {
                run.outcome = "gave up after 300 s";
                break;
            }
        }
    } catch (const ResultError& error) {
        run.seconds = SecondsSince(start);
        run.outcome = error.what();
    }
    std::fflush(stderr);
    ::dup2(savedErrors, 2);
    ::close(savedErrors);
    run.scans = scene.Catalogue().ScanCount();
    scene.Shutdown();
    return run;
}

std::string Shorten(const std::string& text)
{
    const std::size_t cut = text.find("(no picture in");
    return cut == std::string::npos ? text.substr(0, 100) : "..." + text.substr(cut, 90);
}

}  // namespace
}  // namespace kanvo

int main(int argc, char** argv)
{
    using namespace kanvo;
    std::vector<int> counts = {10000, 100000};
    int good = 5;
    int seeds = 5;
    std::string render = KANVO_RENDER_EXE;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--counts") {
            counts.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) counts.push_back(std::atoi(item.c_str()));
        } else if (flag == "--good") {
            good = std::atoi(argv[i + 1]);
        } else if (flag == "--seeds") {
            seeds = std::atoi(argv[i + 1]);
        } else if (flag == "--render") {
            render = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: broken_folder [--counts N,N...] [--good G] [--seeds S] [--render PATH]\n");
            return 2;
        }
    }

    std::printf("Folders of broken pictures, to the \"no picture can be loaded\" end\n");
    std::printf("%9s  %-13s %8s  %9s  %6s  %s\n", "files", "driven by", "seconds", "updates", "scans", "outcome");
    for (const int count : counts) {
        test::TempDir work("kanvo-broken");
        const std::string folder = work.Path().string() + "/Pictures";
        std::filesystem::create_directory(folder);
        FillFolder(folder, count, 0);
        const RenderRun r = RunRender(render, folder, work.Path().string());
        std::printf("%9d  %-13s %8.2f  %9s  %6s  exit %d: %s\n", count, "kanvo-render", r.seconds, "-", "-", r.exitCode,
                    Shorten(r.lastLine).c_str());
        std::fflush(stdout);
        const SceneRun s = RunScene(folder, 1, false);
        std::printf("%9d  %-13s %8.2f  %9lld  %6d  %s\n", count, "60 Hz scene", s.seconds, s.updates, s.scans,
                    Shorten(s.outcome).c_str());
        std::fflush(stdout);
    }

    if (good > 0) {
        const int broken = counts.empty() ? 10000 : counts.front();
        std::printf("\n%d good pictures among %d broken ones, 60 Hz scene: the first good one on screen\n", good,
                    broken);
        std::printf("%6s  %10s  %12s  %9s  %6s  %s\n", "seed", "on screen", "first stroke", "updates", "scans",
                    "picture");
        test::TempDir work("kanvo-mixed");
        const std::string folder = work.Path().string() + "/Pictures";
        std::filesystem::create_directory(folder);
        FillFolder(folder, broken, good);
        double worst = 0.0;
        for (int seed = 1; seed <= seeds; ++seed) {
            const SceneRun s = RunScene(folder, static_cast<std::uint32_t>(seed), true);
            worst = std::max(worst, s.firstStroke);
            std::printf("%6d  %9.2fs  %11.2fs  %9lld  %6d  %s\n", seed, s.seconds, s.firstStroke, s.updates, s.scans,
                        s.outcome.c_str());
            std::fflush(stdout);
        }
        std::printf("worst first stroke: %.2f s\n", worst);
    }
    return 0;
}
