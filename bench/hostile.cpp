// Hostile picture files: the worst file of each kind the loader may meet (the
// largest picture each format can claim from a small file, run-length and
// deflate bombs, JPEG files of many scans or of arithmetic coding, files that
// lie about their length, sparse files of gigabytes of comments or skipped
// chunks), each loaded once in a fresh process.  Prints the outcome, the load
// time and the process's peak resident memory of each, against the goal of 2 s
// and 300 MiB; then the slowest accepted file once more, cancelled 50 ms after
// its load started, with the time from the cancel to the return.
//
//   bench/hostile                        every file
//   bench/hostile WORD                   the files whose names contain WORD
//   bench/hostile --load FILE            load FILE once and print the outcome (the probe)
//   bench/hostile --cancel MS FILE       the same, cancelled MS milliseconds after the start
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/cancel_flag.h"
#include "core/result.h"
#include "picture/picture_loader.h"
#include "tests/support/hostile_pictures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kanvo {
namespace {

using fixtures::Bytes;

// Loads `path` once and prints the seconds it took, the peak memory in MiB and
// the outcome.  With `cancelAfterMs` >= 0 the load runs on a thread that is
// cancelled that long after the start, and the seconds are those from the
// cancel to the return.
int Probe(const char* path, int cancelAfterMs = -1)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::string outcome;
    CancelFlag cancel;
    Clock::time_point cancelled = start;
    const auto load = [&] {
        try {
            const LoadedPicture picture = LoadPicture(path, &cancel);
            outcome = "loaded " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
        } catch (const ResultError& error) {
            outcome = std::string(error.code() == kAborted ? "stopped: " : "refused: ") + error.what();
            const std::size_t cut = outcome.find("\": ");
            if (cut != std::string::npos) {
                outcome = outcome.substr(0, outcome.find(' ') + 1) + outcome.substr(cut + 3);
            }
        }
    };
    if (cancelAfterMs < 0) {
        load();
    } else {
        std::thread worker(load);
        std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfterMs));
        cancelled = Clock::now();
        cancel.Cancel();
        worker.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - cancelled).count();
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
    std::printf("%.3f %.1f %s\n", seconds, static_cast<double>(peakKiB) / 1024.0, outcome.substr(0, 120).c_str());
    return 0;
}

// Loads `path` in a fresh process (cancelled after `cancelMs` when >= 0);
// returns its output (time, peak memory in MiB, outcome).
bool Measure(const std::string& path, std::string* output, int cancelMs = -1)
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
    std::string flag = cancelMs >= 0 ? "--cancel" : "--load";
    std::string delay = std::to_string(cancelMs);
    std::string file = path;
    char* argv[] = {self.data(), flag.data(), file.data(), nullptr, nullptr};
    if (cancelMs >= 0) {
        argv[2] = delay.data();
        argv[3] = file.data();
    }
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

// A sparse file of `size` bytes: `head` at its start, `tail` at its end and
// nothing stored between (reads of the hole give zeros).
void WriteSparse(const std::string& path, const Bytes& head, std::int64_t size, const Bytes& tail)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::int64_t tailAt = size - static_cast<std::int64_t>(tail.size());
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        ::pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) ||
        ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(tailAt)) != static_cast<ssize_t>(tail.size())) {
        throw std::runtime_error("cannot write the sparse file " + path);
    }
    ::close(fd);
}

// A valid 4 x 4 PGM whose header holds a comment of `size` bytes (a hole).
void SparsePgmComment(const std::string& path, std::int64_t size)
{
    Bytes tail = Header("\n4 4\n255\n", 0);
    tail.resize(tail.size() + 16, 200);
    WriteSparse(path, Header("P5\n#", 0), size, tail);
}

// A valid 4 x 4 PNG with about `size` bytes of unknown ancillary chunks of
// `chunk` bytes each (holes, CRCs of zero) between its IHDR and IDAT chunks.
void SparsePngChunks(const std::string& path, std::int64_t size, std::int64_t chunk)
{
    const Bytes png = fixtures::PngBytes(fixtures::Pattern(4, 4), {.layout = fixtures::PngLayout::kRgb});
    const std::int64_t chunks = size / (chunk + 12);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::pwrite(fd, png.data(), 33, 0) == 33;
    std::int64_t at = 33;
    for (std::int64_t k = 0; k < chunks && ok; ++k) {
        Bytes header;
        hostile::PutBe32(header, static_cast<std::uint32_t>(chunk));
        fixtures::PutText(header, "quUX");
        ok = ::pwrite(fd, header.data(), 8, static_cast<off_t>(at)) == 8;
        at += chunk + 12;
    }
    ok = ok &&
        ::pwrite(fd, png.data() + 33, png.size() - 33, static_cast<off_t>(at)) == static_cast<ssize_t>(png.size() - 33);
    if (fd >= 0) {
        ::close(fd);
    }
    if (!ok) {
        throw std::runtime_error("cannot write the sparse file " + path);
    }
}

// A text PGM of width x height whose samples are "0" and `pad` spaces each.
Bytes PaddedTextPgm(int width, int height, std::size_t pad)
{
    Bytes b = Header("P2\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n", 0);
    const std::size_t start = b.size();
    const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    b.resize(start + samples * (pad + 1), ' ');
    for (std::size_t k = start; k < b.size(); k += pad + 1) {
        b[k] = '0';
    }
    return b;
}

void NoiseRow(int width, int y, std::uint8_t* rgb)
{
    std::uint32_t state = 2463534242u ^ static_cast<std::uint32_t>(y) * 2654435761u;
    for (int x = 0; x < width * 3; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        rgb[x] = static_cast<std::uint8_t>(state);
    }
}

struct Case {
    const char* name;
    const char* kind;
    std::function<Bytes()> make;
    // Writes the file itself instead (a sparse one); `size` is its size.
    std::function<void(const std::string&)> write = nullptr;
    std::int64_t size = 0;
};

struct Row {
    double seconds = -1;
    double peak = -1;
    std::string outcome;
};

// Parses a probe's output ("seconds peak outcome").
Row ParseProbe(std::string output)
{
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    Row row;
    const std::size_t space = output.find(' ');
    const std::size_t space2 = output.find(' ', space + 1);
    row.seconds = std::atof(output.substr(0, space).c_str());
    row.peak = std::atof(output.substr(space + 1, space2 - space - 1).c_str());
    row.outcome = space2 == std::string::npos ? output : output.substr(space2 + 1);
    return row;
}

// Makes the file of `c` in `dir`; returns its path and sets its size.
std::string MakeFile(const Case& c, const fixtures::TempDir& dir, std::int64_t* size)
{
    const std::string path = dir.File(c.name);
    if (c.write) {
        c.write(path);
        *size = c.size;
        return path;
    }
    const Bytes bytes = c.make();
    *size = static_cast<std::int64_t>(bytes.size());
    return fixtures::Write(path, bytes);
}

std::string SizeText(std::int64_t size)
{
    char text[32];
    if (size >= (std::int64_t{1} << 30)) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(size) / (1 << 30));
    } else if (size >= (1 << 20)) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(size) / (1 << 20));
    } else {
        std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(size));
    }
    return text;
}

bool WithinGoal(const Row& row) { return row.seconds >= 0 && row.seconds <= 2.0 && row.peak >= 0 && row.peak <= 300; }

void PrintRow(const char* name, const char* kind, std::int64_t size, const Row& row)
{
    std::printf("%-30s %-5s %9s %8.3f %9.1f  %-4s  %s\n", name, kind, SizeText(size).c_str(), row.seconds, row.peak,
                WithinGoal(row) ? "ok" : "OVER", row.outcome.c_str());
    std::fflush(stdout);
}

}  // namespace
}  // namespace kanvo

int main(int argc, char** argv)
{
    using namespace kanvo;
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
        return Probe(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--cancel") == 0) {
        return Probe(argv[3], std::atoi(argv[2]));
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
        {"tga-plain-largest.tga", "TGA",
         [] {
             Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
             fixtures::PutLe16(b, kWide);
             fixtures::PutLe16(b, kHigh);
             b.insert(b.end(), {32, 0x28});
             b.resize(b.size() + std::size_t{kWide} * kHigh * 4, 0x40);
             return b;
         }},
        {"tga-rle-1-pixel-packets.tga", "TGA",
         [] {
             // Raw packets of one 32-bit pixel each: five bytes a pixel.
             Bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
             fixtures::PutLe16(b, kWide);
             fixtures::PutLe16(b, kHigh);
             b.insert(b.end(), {32, 0x28});
             const std::size_t start = b.size();
             b.resize(start + std::size_t{kWide} * kHigh * 5, 0x40);
             for (std::size_t k = start; k < b.size(); k += 5) {
                 b[k] = 0;
             }
             return b;
         }},
        {"hdr-literal-runs.hdr", "HDR",
         [] {
             // Adaptive run-length scanlines of literal runs of one sample each:
             // eight bytes a pixel.
             Bytes b = Header("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4096 +X 16384\n", 0);
             Bytes line = {2, 2, kWide >> 8, kWide & 0xFF};
             for (int k = 0; k < kWide * 4; ++k) {
                 line.insert(line.end(), {1, 120});
             }
             b.reserve(b.size() + line.size() * kHigh);
             for (int y = 0; y < kHigh; ++y) {
                 b.insert(b.end(), line.begin(), line.end());
             }
             return b;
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
        {"png-16-bit-rgba-old-limit.png", "PNG",
         [] {
             return hostile::PngZeros(kWide, kHigh, false, 16, PNG_COLOR_TYPE_RGB_ALPHA);
         }},
        {"png-16-bit-rgba-largest.png", "PNG",
         [] {
             return hostile::PngZeros(kWide, kHigh / 2, false, 16, PNG_COLOR_TYPE_RGB_ALPHA);
         }},
        {"png-photo-largest.png", "PNG",
         [] {
             return hostile::PngPhoto(kWide, kHigh);
         }},
        {"png-16-bit-paeth-largest.png", "PNG",
         [] {
             return hostile::PngZeros(kWide, kHigh / 2, false, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH);
         }},
        {"png-paeth-largest.png", "PNG",
         [] {
             return hostile::PngZeros(kWide, kHigh, false, 8, PNG_COLOR_TYPE_RGB, PNG_FILTER_PAETH);
         }},
        {"png-8-gib-of-1-mib-chunks.png", "PNG", nullptr,
         [](const std::string& path) { SparsePngChunks(path, std::int64_t{8} << 30, 1 << 20); },
         (std::int64_t{8} << 30) + 100},
        {"png-64-gib-of-2-gib-chunks.png", "PNG", nullptr,
         [](const std::string& path) { SparsePngChunks(path, std::int64_t{64} << 30, 0x7FFFFFF0); },
         (std::int64_t{64} << 30) + 100},
        {"png-empty-idat-chunks.png", "PNG",
         [] {
             // Four million empty IDAT chunks before the picture's data.
             const Bytes zeros = hostile::PngZeros(kWide, kHigh);
             Bytes b(zeros.begin(), zeros.begin() + 33);
             const Bytes empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
             for (int k = 0; k < 4000000; ++k) {
                 b.insert(b.end(), empty.begin(), empty.end());
             }
             b.insert(b.end(), zeros.begin() + 33, zeros.end());
             return b;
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
        {"jpeg-arith-999-scans.jpg", "JPEG",
         [] {
             return hostile::JpegRepeatedScan(kWide, 4960, 996);
         }},
        {"jpeg-arith-24mp-photo.jpg", "JPEG",
         [] {
             return hostile::JpegFromRows(6000, 4000, 90, true, false,
                                          [](int y, std::uint8_t* rgb) { hostile::PhotoRow(6000, 4000, y, rgb); });
         }},
        {"jpeg-arith-24mp-noise.jpg", "JPEG",
         [] {
             return hostile::JpegFromRows(6000, 4000, 95, true, false,
                                          [](int y, std::uint8_t* rgb) { NoiseRow(6000, y, rgb); });
         }},
        {"jpeg-24mp-noise.jpg", "JPEG",
         [] {
             return hostile::JpegFromRows(6000, 4000, 100, false, false,
                                          [](int y, std::uint8_t* rgb) { NoiseRow(6000, y, rgb); });
         }},
        {"jpeg-refined-noise.jpg", "JPEG",
         [] {
             return hostile::JpegRefinedNoise(kWide, 7680);
         }},
        {"jpeg-arith-refined-noise.jpg", "JPEG",
         [] {
             return hostile::JpegRefinedNoise(kWide, 7680, true);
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
        {"jpeg-comment-flood.jpg", "JPEG",
         [] {
             // 75 million empty comments between the first two scans.
             const Bytes plain = hostile::JpegRepeatedScan(kWide, 4960, 0, false);
             const hostile::JpegScans scans = hostile::FindJpegScans(plain);
             Bytes b(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(scans.ends[0]));
             b.reserve(b.size() + (std::size_t{300} << 20));
             for (int k = 0; k < 75000000; ++k) {
                 b.insert(b.end(), {0xFF, 0xFE, 0, 2});
             }
             b.insert(b.end(), plain.begin() + static_cast<std::ptrdiff_t>(scans.ends[0]), plain.end());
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
        {"pgm-text-padded-largest.pgm", "PGM",
         [] {
             return PaddedTextPgm(kWide, kHigh, 7);
         }},
        {"pgm-8-gib-comment.pgm", "PGM", nullptr,
         [](const std::string& path) { SparsePgmComment(path, std::int64_t{8} << 30); }, std::int64_t{8} << 30},
        {"pgm-64-gib-comment.pgm", "PGM", nullptr,
         [](const std::string& path) { SparsePgmComment(path, std::int64_t{64} << 30); }, std::int64_t{64} << 30},
        {"ppm-16-bit-old-limit.ppm", "PPM",
         [] {
             return Header("P6\n16384 4096\n65535\n", std::size_t{kWide} * kHigh * 6);
         }},
        {"ppm-16-bit-largest.ppm", "PPM",
         [] {
             return Header("P6\n16384 2730\n65535\n", std::size_t{kWide} * 2730 * 6);
         }},
        {"pfm-colour-largest.pfm", "PFM",
         [] {
             return Header("PF\n16384 1365\n-1.0\n", std::size_t{kWide} * 1365 * 12);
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
             return fixtures::DdsBytes(kWide, 1024, {0x4, 116, 0, {0, 0, 0, 0}}, Bytes(std::size_t{kWide} * 1024 * 16));
         }},
    };
    std::printf("%-30s %-5s %9s %8s %9s  %-4s  %s\n", "file", "kind", "size", "time s", "peak MiB", "goal", "outcome");
    bool ok = true;
    const Case* slowest = nullptr;
    double slowestSeconds = -1;
    const char* only = argc == 2 ? argv[1] : nullptr;
    for (const Case& c : cases) {
        if (only != nullptr && std::strstr(c.name, only) == nullptr) {
            continue;
        }
        fixtures::TempDir dir;
        std::int64_t size = 0;
        const std::string path = MakeFile(c, dir, &size);
        std::string output;
        const bool measured = Measure(path, &output);
        const Row row = ParseProbe(output);
        ok = measured && WithinGoal(row) && ok;
        PrintRow(c.name, c.kind, size, row);
        if (row.outcome.rfind("loaded", 0) == 0 && row.seconds > slowestSeconds) {
            slowest = &c;
            slowestSeconds = row.seconds;
        }
    }
    if (slowest != nullptr) {
        // The slowest accepted file again, stopped 50 ms into its load: the
        // time is the one from the cancel to the return.
        fixtures::TempDir dir;
        std::int64_t size = 0;
        const std::string path = MakeFile(*slowest, dir, &size);
        std::string output;
        const bool measured = Measure(path, &output, 50);
        const Row row = ParseProbe(output);
        ok = measured && WithinGoal(row) && ok;
        Row cancelled = row;
        cancelled.outcome = std::string(slowest->name) + " cancelled 50 ms in, " + row.outcome;
        PrintRow("cancelled", slowest->kind, size, cancelled);
    }
    return ok ? 0 : 1;
}
