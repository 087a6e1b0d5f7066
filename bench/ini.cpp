// Reading and saving the settings file at the reader's size limit, in the shape
// that costs most per byte (every byte a line end), and a typical small file.
// Time comes from the benchmark; the summary adds the peak resident memory of one
// load and one save, each measured in a child process of its own.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "config/settings.h"
#include "os/ini_profile.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

const test::TempDir& Folder()
{
    static const test::TempDir folder("kanvo-bench-ini");
    return folder;
}

// A file of `size` bytes: line ends, with the settings keys at the very end.
std::string MakeFile(const std::string& name, std::size_t size)
{
    const std::string path = Folder().File(name);
    const std::string tail = "[Screen]\nWidth=1\nHeight=1\n[Kanvo]\nSpeed=50\n";
    std::string text(size - tail.size(), '\n');
    text += tail;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

const std::string& LargeFile()
{
    static const std::string path = MakeFile("large.ini", kMaxIniFileBytes - 256);
    return path;
}

const std::string& SmallFile()
{
    static const std::string path = MakeFile("small.ini", 512);
    return path;
}

void Load(const std::string& path)
{
    CSettings settings(path);
    benchmark::DoNotOptimize(settings.Speed);
}

void Save(const std::string& path)
{
    CSettings settings(path);
    settings.Speed = settings.Speed == 50 ? 60 : 50;
    settings.Save();
    if (Failed(settings.LastSaveResult())) {
        std::fprintf(stderr, "save failed: %08x\n", static_cast<unsigned>(settings.LastSaveResult()));
    }
}

void BM_LoadLarge(benchmark::State& state)
{
    for (auto _ : state) Load(LargeFile());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kMaxIniFileBytes));
}
void BM_SaveLarge(benchmark::State& state)
{
    for (auto _ : state) Save(LargeFile());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kMaxIniFileBytes));
}
void BM_LoadSmall(benchmark::State& state)
{
    for (auto _ : state) Load(SmallFile());
}
void BM_SaveSmall(benchmark::State& state)
{
    for (auto _ : state) Save(SmallFile());
}
BENCHMARK(BM_LoadLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveSmall)->Unit(benchmark::kMicrosecond);

// Peak resident memory of one load or save of the file in a child process, above
// what the child held when it began (its peak is reset first).
double PeakMebibytes(void (*work)(const std::string&), const std::string& path)
{
    const auto statusField = [](const char* name) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name)));
        }
        return -1L;
    };
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Large blocks from fresh mappings, not from heap pages the parent left.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusField("VmRSS:");
        work(path);
        const long kilobytes = statusField("VmHWM:") - before;
        if (::write(pipeEnds[1], &kilobytes, sizeof kilobytes) != sizeof kilobytes) ::_exit(1);
        ::_exit(0);
    }
    long kilobytes = -1;
    if (::read(pipeEnds[0], &kilobytes, sizeof kilobytes) != sizeof kilobytes) kilobytes = -1;
    ::waitpid(child, nullptr, 0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return kilobytes / 1024.0;
}

}  // namespace
}  // namespace kanvo

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    using namespace kanvo;
    std::printf("file of %.1f MiB, every byte a line end: peak memory of a load %.1f MiB, of a save %.1f MiB\n",
                (kMaxIniFileBytes - 256) / 1048576.0, PeakMebibytes(&Load, LargeFile()),
                PeakMebibytes(&Save, LargeFile()));
    benchmark::Shutdown();
    return 0;
}
