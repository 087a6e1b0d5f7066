// A photo library of 100,000 pictures in 2,000 folders (a generated tree of tiny
// files in a temporary folder: two levels of year and event folders, 50 pictures
// each, with a hidden thumbnail folder and some other files beside them), read
// the way the saver reads the user's pictures folder.  Prints:
//   - the walk itself (ListFolderTree) on a warm cache, its best and worst of 5;
//   - the first pick: from the catalogue's creation to the first picture's path,
//     picks tried every 1/60 s as the scene's updates do;
//   - the main thread's longest pick while walks run (picks every 1/60 s for a
//     few rescans), against the frame's 16.7 ms;
//   - the list's memory (the heap's growth while the catalogue holds the scan,
//     mallinfo2), against 64 MiB.
//
//   bench/library_scan [--folders N] [--per-folder M]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/folder.h"
#include "scene/picture_list.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

}  // namespace

int main(int argc, char** argv)
{
    int folders = 2000;
    int perFolder = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--folders") == 0) folders = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--per-folder") == 0) perFolder = std::max(1, std::atoi(argv[i + 1]));
    }
    kanvo::test::TempDir dir("kanvo-library-bench");
    const std::filesystem::path root = dir.Path() / "Pictures";
    const auto made = Clock::now();
    const char* kinds[] = {".jpg", ".JPG", ".png", ".jpeg"};
    for (int f = 0; f < folders; ++f) {
        char folder[96];
        std::snprintf(folder, sizeof folder, "%04d/%04d-%02d event %04d", 2000 + f / 100, 2000 + f / 100, f % 12 + 1,
                      f);
        const std::filesystem::path path = root / folder;
        std::filesystem::create_directories(path);
        for (int p = 0; p < perFolder; ++p) {
            char name[64];
            std::snprintf(name, sizeof name, "IMG_%06d%s", f * perFolder + p, kinds[p % 4]);
            std::ofstream(path / name) << 'x';
        }
        if (f % 10 == 0) {
            std::filesystem::create_directories(path / ".thumbnails");
            std::ofstream(path / ".thumbnails" / "t.jpg") << 'x';
            std::ofstream(path / "notes.txt") << 'x';
        }
    }
    std::printf("library: %d pictures in %d folders under %s (made in %.1f s)\n", folders * perFolder, folders,
                root.c_str(), MillisecondsSince(made) / 1000.0);

    // The walk on a warm cache.
    std::vector<std::string> files;
    double best = 1e30, worst = 0;
    for (int i = 0; i < 6; ++i) {
        const auto start = Clock::now();
        kanvo::ListFolderTree(root.string(), kanvo::IsPictureName, files);
        const double ms = MillisecondsSince(start);
        if (i == 0) continue;  // the first warms the cache
        best = std::min(best, ms);
        worst = std::max(worst, ms);
    }
    std::printf("walk (ListFolderTree, warm): %zu files, best %.1f ms, worst %.1f ms\n", files.size(), best, worst);
    files = {};

    // The first pick, and the main thread's picks while the walks run.
    malloc_trim(0);
    const std::size_t heapBefore = HeapInUse();
    std::int64_t fakeNow = 0;
    kanvo::FolderAccess access = kanvo::SystemFolderAccess();
    const auto realNow = access.steadyNow;
    access.steadyNow = [&] {
        return realNow() + fakeNow;
    };
    double longestPick = 0;
    double firstPickMs = 0;
    std::size_t heapWithList = 0;
    {
        const auto start = Clock::now();
        kanvo::PictureCatalogue catalogue(root.string(), access, true);
        kanvo::CPictureList bag;
        std::string first;
        const auto frame = std::chrono::microseconds(16667);
        auto tick = Clock::now();
        while (first.empty() && MillisecondsSince(start) < 30000) {
            const auto pickStart = Clock::now();
            first = catalogue.NextPath(bag);
            longestPick = std::max(longestPick, MillisecondsSince(pickStart));
            tick += frame;
            std::this_thread::sleep_until(tick);
        }
        firstPickMs = MillisecondsSince(start);
        heapWithList = HeapInUse();
        // Five more walks, each due at once (the clock moved past the interval),
        // picked every frame while they run and when they are taken over.
        for (int walk = 0; walk < 5; ++walk) {
            fakeNow += kanvo::PictureCatalogue::kLibraryRescanNanoseconds;
            const int scans = catalogue.ScanCount();
            for (int i = 0; i < 600 && catalogue.ScanCount() == scans; ++i) {
                const auto pickStart = Clock::now();
                (void)catalogue.NextPath(bag);
                longestPick = std::max(longestPick, MillisecondsSince(pickStart));
                tick = Clock::now() + frame;
                std::this_thread::sleep_until(tick);
            }
        }
        heapWithList = std::max(heapWithList, HeapInUse());
        std::printf("first pick: %.0f ms after the start (goal: 1000 ms), %zu pictures listed\n", firstPickMs,
                    catalogue.Paths().size());
    }
    std::printf("longest pick on the main thread, through 6 walks: %.2f ms (goal: below 16.7 ms)\n", longestPick);
    std::printf("list memory: %.1f MiB of heap with the scan held, during a rescan (goal: 64 MiB)\n",
                static_cast<double>(heapWithList - heapBefore) / (1024.0 * 1024.0));
    return 0;
}
