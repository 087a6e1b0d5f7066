// Hostile picture files: the worst file of each kind the loader may meet (the
// largest picture each format can claim from a small file, run-length and
// deflate bombs, a JPEG of many scans, files that lie about their length), each
// loaded once in a fresh process.  Prints the outcome, the load time and the
// process's peak resident memory of each, against the goal of 2 s and 300 MiB.
//
//   bench/hostile                  every file
//   bench/hostile --load FILE      load FILE once and print the outcome (the probe)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "picture/picture_loader.h"
#include "tests/support/hostile_pictures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kanvo {
namespace {

using fixtures::Bytes;

int Probe(const char* path)
{
    const auto start = std::chrono::steady_clock::now();
    std::string outcome;
    try {
        const LoadedPicture picture = LoadPicture(path);
        outcome = "loaded " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
    } catch (const ResultError& error) {
        outcome = std::string("refused: ") + error.what();
        const std::size_t cut = outcome.find("\": ");
        if (cut != std::string::npos) {
            outcome = "refused: " + outcome.substr(cut + 3);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The peak of this process image alone (VmHWM), not of the one that started it.
    long peakKiB = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "VmHWM: %ld kB", &peakKiB) == 1) {
                break;
            }
        }
        std::fclose(status);
    }
    std::printf("%.3f %.1f %s\n", seconds, static_cast<double>(peakKiB) / 1024.0, outcome.substr(0, 90).c_str());
    return 0;
}

// Loads `path` in a fresh process; returns its output (time, peak memory in
// MiB, outcome).
bool Measure(const std::string& path, std::string* output)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self = "/proc/self/exe";
    std::string flag = "--load";
    std::string file = path;
    char* argv[] = {self.data(), flag.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buffer[512];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        output->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *output = "- - the probe crashed or failed";
        return false;
    }
    return true;
}

// A plain 24-bit BMP of width x height, all black, written without holding a
// picture of that size.
Bytes PlainBmp(int width, int height)
{
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    Bytes b = fixtures::BmpBytes(fixtures::Pattern(1, 1));
    fixtures::PokeLe32(b, 18, static_cast<std::uint32_t>(width));
    fixtures::PokeLe32(b, 22, static_cast<std::uint32_t>(height));
    b.resize(54);
    b.resize(54 + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0);
    fixtures::PokeLe32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// A 1-bit BMP of width (a multiple of 32) x height in stripes: 64 million
// pixels in 8 MiB.
Bytes OneBitBmp(int width, int height)
{
    const std::uint32_t data = static_cast<std::uint32_t>(width) / 8 * static_cast<std::uint32_t>(height);
    Bytes b;
    fixtures::PutText(b, "BM");
    for (const std::uint32_t v :
         {62 + data, 0u, 62u, 40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) {
        fixtures::PutLe32(b, v);
    }
    fixtures::PutLe16(b, 1);
    fixtures::PutLe16(b, 1);
    for (const std::uint32_t v : {0u, data, 2835u, 2835u, 2u, 0u, 0x000000u, 0xFFFFFFu}) {
        fixtures::PutLe32(b, v);
    }
    b.resize(b.size() + data, 0x55);
    return b;
}

Bytes Header(const std::string& text, std::size_t payload)
{
    Bytes b(text.begin(), text.end());
    b.resize(b.size() + payload, 0);
    return b;
}

struct Case {
    const char* name;
    const char* kind;
    std::function<Bytes()> make;
};

}  // namespace
}  // namespace kanvo

int main(int argc, char** argv)
{
    using namespace kanvo;
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
        return Probe(argv[2]);
    }
    constexpr int kWide = 16384;
    constexpr int kHigh = 4096;  // 16384 x 4096 x 4 bytes: the decoded limit
    const Case cases[] = {
        {"bmp-rle-bomb.bmp", "BMP",
         [] {
             return hostile::BmpRleBomb(kWide, kHigh);
         }},
        {"bmp-endless-runs.bmp", "BMP",
         [] {
             return hostile::BmpEndlessRuns(16, 16, 8500000);
         }},
        {"bmp-plain-largest.bmp", "BMP",
         [] {
             return PlainBmp(kWide, kHigh);
         }},
        {"bmp-1-bit-largest.bmp", "BMP",
         [] {
             return OneBitBmp(kWide, kHigh);
         }},
        {"tga-rle-bomb.tga", "TGA",
         [] {
             return hostile::TgaRleBomb(kWide, kHigh);
         }},
        {"hdr-rle-bomb.hdr", "HDR",
         [] {
             return hostile::HdrRleBomb(kWide, kHigh);
         }},
        {"hdr-flat-repeat-bomb.hdr", "HDR",
         [] {
             return hostile::HdrFlatRepeatBomb(kWide, kHigh);
         }},
        {"png-zeros.png", "PNG",
         [] {
             return hostile::PngZeros(kWide, kHigh);
         }},
        {"png-zeros-interlaced.png", "PNG",
         [] {
             return hostile::PngZeros(kWide, kHigh, true);
         }},
        {"png-lying-text.png", "PNG",
         [] {
             return hostile::PngLyingChunk("tEXt", 0x7FFFFFF0u);
         }},
        {"jpeg-883-scans.jpg", "JPEG",
         [] {
             return hostile::JpegManyScans(kWide, 7680);
         }},
        {"jpeg-24-scans.jpg", "JPEG",
         [] {
             return hostile::JpegManyScans(kWide, 7680, 24);
         }},
        {"jpeg-empty-blocks.jpg", "JPEG",
         [] {
             return hostile::JpegEmptyBlocks(kWide, kWide);
         }},
        {"jpeg-4000-app1-blocks.jpg", "JPEG",
         [] {
             const Bytes small = fixtures::JpegBytes(fixtures::Pattern(16, 12));
             Bytes b(small.begin(), small.begin() + 2);
             Bytes block = {0xFF, 0xE1, 0xFF, 0xFF};
             block.resize(block.size() + 65533, 'x');
             for (int k = 0; k < 4000; ++k) {
                 b.insert(b.end(), block.begin(), block.end());
             }
             b.insert(b.end(), small.begin() + 2, small.end());
             return b;
         }},
        {"ppm-largest.ppm", "PPM",
         [] {
             return Header("P6\n16384 4096\n255\n", std::size_t{kWide} * kHigh * 3);
         }},
        {"pgm-text-bomb.pgm", "PGM",
         [] {
             Bytes b = Header("P2\n16384 4096\n255\n", 0);
             b.resize(b.size() + std::size_t{kWide} * kHigh * 2, ' ');
             for (std::size_t k = 18; k < b.size(); k += 2) {
                 b[k] = '0';
             }
             return b;
         }},
        {"ppm-16-bit-largest.ppm", "PPM",
         [] {
             return Header("P6\n16384 4096\n65535\n", std::size_t{kWide} * kHigh * 6);
         }},
        {"pfm-colour-largest.pfm", "PFM",
         [] {
             return Header("PF\n16384 4096\n-1.0\n", std::size_t{kWide} * kHigh * 12);
         }},
        {"pfm-largest.pfm", "PFM",
         [] {
             return Header("Pf\n16384 4096\n-1.0\n", std::size_t{kWide} * kHigh * 4);
         }},
        {"dds-dxt1-largest.dds", "DDS",
         [] {
             return fixtures::DdsBytes(kWide, kHigh, {0x4, fixtures::DdsFourCC("DXT1"), 0, {0, 0, 0, 0}},
                                       Bytes(std::size_t{kWide} * kHigh / 2));
         }},
        {"dds-argb-largest.dds", "DDS",
         [] {
             return fixtures::DdsBytes(kWide, kHigh, fixtures::kDdsA8R8G8B8, Bytes(std::size_t{kWide} * kHigh * 4));
         }},
        {"dds-float-largest.dds", "DDS",
         [] {
             return fixtures::DdsBytes(kWide, kHigh, {0x4, 116, 0, {0, 0, 0, 0}},
                                       Bytes(std::size_t{kWide} * kHigh * 16));
         }},
    };
    std::printf("%-26s %-5s %9s %8s %10s  %s\n", "file", "kind", "size", "time s", "peak MiB", "outcome");
    bool ok = true;
    for (const Case& c : cases) {
        fixtures::TempDir dir;
        std::string path;
        std::size_t size = 0;
        {
            const Bytes bytes = c.make();
            size = bytes.size();
            path = fixtures::Write(dir.File(c.name), bytes);
        }
        std::string output;
        ok = Measure(path, &output) && ok;
        while (!output.empty() && output.back() == '\n') {
            output.pop_back();
        }
        const std::size_t space = output.find(' ');
        const std::size_t space2 = output.find(' ', space + 1);
        const std::string seconds = output.substr(0, space);
        const std::string peak = output.substr(space + 1, space2 - space - 1);
        const std::string outcome = space2 == std::string::npos ? "" : output.substr(space2 + 1);
        char sizeText[32];
        if (size >= (1u << 20)) {
            std::snprintf(sizeText, sizeof sizeText, "%.1f MiB", static_cast<double>(size) / (1 << 20));
        } else {
            std::snprintf(sizeText, sizeof sizeText, "%zu B", size);
        }
        std::printf("%-26s %-5s %9s %8s %10s  %s\n", c.name, c.kind, sizeText, seconds.c_str(), peak.c_str(),
                    outcome.c_str());
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
