// The saver's main loop on screen for a while, with its frame figures: the main
// thread's busy time per frame (median, 99th percentile, worst), the frames shown
// per second, and the process's share of one core.  Run it under a display
// (Xvfb in bench/saver_speed.sh); SDL_RENDER_DRIVER=software forces the software
// renderer.
//   bench/saver SECONDS PICTURES_FOLDER [saver arguments, default /s]
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "present/sdl_framework.h"
#include "shell/entry.h"

namespace {

// Counts only the calling thread's CPU time, so both readings that main subtracts have to be taken
// on the main thread.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

struct Spread {
    float median;
    float p99;
    float worst;
};

// Sorts its own copy of the values. The caller's vector keeps its frame order, which main relies
// on later to turn a position in busy into a frame number.
Spread SpreadOf(std::vector<float> values)
{
    // Without this return, size() - 1 would wrap around for an empty vector and back() would have
    // no element to read.
    if (values.empty()) {
        return {0, 0, 0};
    }
    std::sort(values.begin(), values.end());
    // The cast rounds the position down, with no interpolation between neighbours. For 200 values,
    // at(0.99) computes 0.99 * 199 = 197.01 and reads index 197, the third largest.
    const auto at = [&](double q) {
        return values[static_cast<std::size_t>(q * (values.size() - 1))];
    };
    return {at(0.5), at(0.99), values.back()};
}

// User plus system time of the whole process, so work done on other threads counts here but not in
// ThreadCpuSeconds.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SECONDS PICTURES_FOLDER [saver arguments]\n", argv[0]);
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const std::string pictures = argv[2];
    std::vector<std::string> arguments(argv + 3, argv + argc);
    if (arguments.empty()) {
        arguments.push_back("/s");
    }

    kanvo::SdlFramework framework;
    framework.RecordFrames(std::size_t{1} << 20);
    // The run ends as a host would end it: SIGTERM after the time given.
    std::thread timer([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        ::kill(::getpid(), SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const double mainCpuStart = ThreadCpuSeconds();
    const int code = kanvo::SaverMain(arguments, "", framework, [&] {
        return kanvo::CreateSaverScene(kanvo::SceneSetup{"", pictures});
    });
    // All three differences are taken before the join, so time spent waiting for the timer thread
    // stays out of the figures.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    const double mainCpu = ThreadCpuSeconds() - mainCpuStart;
    // A std::thread still joinable when destroyed ends the program, so the join must come before
    // main returns.
    timer.join();

    std::vector<float> busy, move, render, present;
    std::size_t presented = 0;
    std::size_t whole = 0;
    // Each record adds to busy and move, but only presented ones add to render and present. The
    // drawing and presentation spreads therefore leave out frames that showed nothing, and index i
    // in busy stays record i.
    for (const auto& record : framework.FrameRecords()) {
        busy.push_back(record.busyMilliseconds);
        move.push_back(record.moveMilliseconds);
        if (record.presented) {
            render.push_back(record.renderMilliseconds);
            present.push_back(record.presentMilliseconds);
            ++presented;
            whole += record.whole ? 1 : 0;
        }
    }
    const auto print = [](const char* what, const Spread& spread) {
        std::printf("%-20s median %.2f ms, 99%% %.2f ms, worst %.2f ms\n", what, spread.median, spread.p99,
                    spread.worst);
    };
    std::printf("renderer            %s\n", framework.RendererName().c_str());
    std::printf("exit code           %d\n", code);
    std::printf("run                 %.1f s, %zu frames (%.1f a second), %zu presented (%.1f a second)\n", wall,
                busy.size(), busy.size() / wall, presented, presented / wall);
    std::printf("drawn whole         %zu of %zu presented (%.1f %%; the rest only the area that changed)\n", whole,
                presented, presented > 0 ? 100.0 * static_cast<double>(whole) / static_cast<double>(presented) : 0.0);
    print("main thread a frame", SpreadOf(busy));
    print("  update", SpreadOf(move));
    print("  drawing", SpreadOf(render));
    print("  presentation", SpreadOf(present));
    std::printf("frames over 16.7 ms %zu\n",
                static_cast<std::size_t>(std::count_if(busy.begin(), busy.end(), [](float b) { return b > 16.7f; })));
    // At least two records are needed: with one, the search range after the first frame is empty
    // and max_element returns end(), which must not be dereferenced.
    if (busy.size() > 1) {
        // The first frame also makes the window's surface and shows it once.
        const auto worst = std::max_element(busy.begin() + 1, busy.end());
        // Adding 1 turns the zero-based position into a frame number, so index 2 prints as frame
        // 3.
        std::printf("worst after frame 1 %.2f ms (frame %zu); frame 1 %.2f ms\n", *worst,
                    static_cast<std::size_t>(worst - busy.begin()) + 1, busy.front());
    }
    // The process share can pass 100 %: two threads busy throughout a 10 s run use 20 s of CPU,
    // printed as 200 %.
    std::printf("process CPU         %.1f %% of one core (main thread %.1f %%)\n", 100.0 * cpu / wall,
                100.0 * mainCpu / wall);
    return code;
}
