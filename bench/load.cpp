// Picture loading: a 24-megapixel JPEG photograph, a 4K PNG and a 256 x 256 BMP,
// each through LoadPicture and DecodeSourceImage, and the JPEG side by side with
// the floor set by `djpeg -scale 1/8` (when installed) on the same file.  Also
// reports the peak resident memory of fresh processes that load each file.
//
//   bench/load                 all benchmarks, then the side-by-side figures
//   bench/load --load FILE     load FILE once and exit (the memory probe)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/source_image.h"
#include "picture/picture_loader.h"
#include "tests/support/picture_fixtures.h"

// Generates its own test pictures on first use and shares them between the registered benchmarks
// and a closing comparison. Scene paints rows that go straight into the JPEG and PNG encoders, and
// TheFiles keeps the resulting paths. main has two paths: with --load it loads one file and prints
// its peak memory, otherwise it runs the benchmarks and then SideBySide. The two meet through Run:
// ProbeMemory starts this same program with --load and reads the figure back from the child's
// output.
extern char** environ;

namespace kanvo {
namespace {

// A photograph-like scene: smooth gradients and soft shapes, sharp edges of a
// few objects, fine texture and sensor noise.
struct Scene {
    int width;
    int height;
    // Xorshift state, carried from pixel to pixel and row to row. It must not be zero, since zero
    // would stay zero. The fixed start gives the same pixels in every run.
    std::uint32_t noise = 2463534242u;

    // Fills width * 3 bytes at rgb. Rows have to be asked for once each from the top down, because
    // the noise depends on how many pixels came before, not on y.
    void Row(int y, std::uint8_t* rgb)
    {
        const double fy = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width;
            double r = 90 + 80 * fx + 40 * std::sin(fy * 7.0 + fx * 3.0);
            double g = 110 + 60 * fy + 35 * std::sin(fx * 11.0 - fy * 5.0);
            double b = 140 - 70 * fx * fy + 30 * std::cos(fx * 5.0 + fy * 9.0);
            // Objects with hard edges: a disc, a bar and a stripe pattern.
            const double dx = fx - 0.3, dy = fy - 0.55;
            // Positions are fractions of the picture, so the radius of about 0.173 gives an
            // ellipse: at 6000 x 4000 it reaches roughly 1039 pixels sideways and 693 up and down.
            if (dx * dx + dy * dy < 0.03) {
                r = 0.6 * r + 90;
                g *= 0.5;
                b *= 0.4;
            }
            if (fx > 0.62 && fx < 0.7) {
                r *= 0.3;
                g *= 0.3;
                b *= 0.35;
            }
            // Integer division cuts the bottom fifth into blocks of 23 x 31 pixels, and an odd sum
            // brightens a block. At y = 3224 of 4000 the row index is 104, so x = 0 stays as it is
            // and x = 23 (1 + 104 = 105) is lifted.
            if (fy > 0.8 && ((x / 23 + y / 31) & 1)) {
                r += 40;
                g += 35;
                b += 30;
            }
            // Texture plus noise.
            const double texture = 12 * std::sin(x * 0.37) * std::sin(y * 0.29);
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // The remainder is 0 to 28, so n runs from -14 to 14. One draw serves all three
            // channels with slightly different weights, which makes the noise mostly a change of
            // brightness.
            const double n = static_cast<double>(noise % 29) - 14.0;
            rgb[x * 3 + 0] = Clamp(r + texture + n);
            rgb[x * 3 + 1] = Clamp(g + texture + n * 0.8);
            rgb[x * 3 + 2] = Clamp(b + texture + n * 1.1);
        }
    }

    // The limit comes before the cast because converting a double beyond the byte's range is
    // undefined. The fraction is dropped, so 254.9 becomes 254.
    static std::uint8_t Clamp(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }
};

void WriteJpeg(const std::string& path, int width, int height, int quality)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; jpeg_set_quality follows
    // because the defaults would overwrite its quantisation tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    Scene scene{width, height};
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and gives Scene its
    // rows in order.
    while (info.next_scanline < info.image_height) {
        scene.Row(static_cast<int>(info.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

void WritePng(const std::string& path, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    Scene scene{width, height};
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        scene.Row(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

struct Files {
    // Declared first because members are initialised in order and the three paths call dir.File.
    // The constructor body then runs with all of them ready.
    fixtures::TempDir dir;
    std::string jpeg = dir.File("photo-24mp.jpg");
    std::string png = dir.File("screen-4k.png");
    std::string bmp = dir.File("small-256.bmp");

    Files()
    {
        WriteJpeg(jpeg, 6000, 4000, 90);
        WritePng(png, 3840, 2160);
        fixtures::Write(bmp, fixtures::BmpBytes(fixtures::Pattern(256, 256)));
    }
};

// The pictures are encoded on the first call only. The --load path in main never comes here, so a
// probed child does not carry that work in its peak memory.
Files& TheFiles()
{
    static Files files;
    return files;
}

// Returns the first executable djpeg as a full path, which Run needs because posix_spawn does not
// search PATH. An empty string means none was found, and callers test for that.
std::string Djpeg()
{
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/djpeg";
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Runs a program with stderr on /dev/null; returns its wall time in seconds, or
// -1 when it failed.  Its standard output goes to /dev/null, or into `output`.
double Run(const std::vector<std::string>& args, std::string* output = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (output != nullptr && ::pipe(pipeFds) != 0) {
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t got;
        // Reads until end of file, which can come only because the parent's own write end is
        // closed above. Draining before waitpid matters too: a child blocked on a full pipe would
        // never exit.
        while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            output->append(buffer, static_cast<std::size_t>(got));
        }
        ::close(pipeFds[0]);
    }
    // Checked after the pipe is closed, so no descriptor is left open; there is no child to wait
    // for.
    if (spawned != 0) {
        return -1.0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    return std::chrono::duration<double>(end - start).count();
}

// The peak resident memory of this process so far, in KiB (VmHWM counts this
// program image only, unlike ru_maxrss, which also counts the parent's memory
// seen before exec).
long PeakResidentKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // Matches only the VmHWM line; the blank in the format also accepts a tab. kib stays -1 if
        // no line matches.
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kib;
}

// Peak resident memory of a fresh process that loads `path`, in MiB.
double ProbeMemory(const char* self, const std::string& path)
{
    std::string output;
    if (Run({self, "--load", path}, &output) < 0) {
        return -1.0;
    }
    long kib = -1;
    // Picks the number out of the line main prints for --load: from "256 x 256, peak 5120 KiB" it
    // reads 5120, returned as 5.0 MiB. The wording in both places must stay in step.
    const std::size_t at = output.find("peak ");
    if (at == std::string::npos || std::sscanf(output.c_str() + at, "peak %ld", &kib) != 1) {
        return -1.0;
    }
    return kib / 1024.0;
}

void BM_LoadPicture(benchmark::State& state, std::string Files::*file)
{
    const std::string path = TheFiles().*file;
    for (auto _ : state) {
        LoadedPicture picture = LoadPicture(path);
        benchmark::DoNotOptimize(picture.level.bytes.data());
    }
}

void BM_DecodeSourceImage(benchmark::State& state, std::string Files::*file)
{
    const std::string path = TheFiles().*file;
    // One SourceImage serves all iterations, so creating it stays out of the time, whereas
    // BM_LoadPicture makes and frees a picture in each.
    auto image = std::make_unique<SourceImage>();
    for (auto _ : state) {
        DecodeSourceImage(path, *image);
        benchmark::DoNotOptimize(image->pixels.data());
    }
}

void BM_DjpegScaleEighth(benchmark::State& state)
{
    const std::string djpeg = Djpeg();
    if (djpeg.empty()) {
        state.SkipWithError("djpeg is not installed");
        return;
    }
    const std::string path = TheFiles().jpeg;
    for (auto _ : state) {
        const double seconds = Run({djpeg, "-scale", "1/8", "-outfile", "/dev/null", path});
        if (seconds < 0) {
            state.SkipWithError("djpeg failed");
            return;
        }
        // Hands over the wall time Run measured; UseManualTime at the registration makes the
        // library report it.
        state.SetIterationTime(seconds);
    }
}

BENCHMARK_CAPTURE(BM_LoadPicture, jpeg_6000x4000, &Files::jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeSourceImage, jpeg_6000x4000, &Files::jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DjpegScaleEighth)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPicture, png_3840x2160, &Files::png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeSourceImage, png_3840x2160, &Files::png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPicture, bmp_256x256, &Files::bmp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeSourceImage, bmp_256x256, &Files::bmp)->Unit(benchmark::kMillisecond);

// Takes a copy because sorting reorders it. The list must not be empty. For 15 values it picks
// index 7, the eighth smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The JPEG against djpeg, alternating runs so both see the same machine state,
// and the memory probe.
void SideBySide(const char* self)
{
    const Files& files = TheFiles();
    std::printf("\nJPEG %s: %.1f MB\n", "6000 x 4000", std::filesystem::file_size(files.jpeg) / 1e6);
    const std::string djpeg = Djpeg();
    std::vector<double> ours;
    std::vector<double> floor;
    for (int k = 0; k < 15; ++k) {
        const auto start = std::chrono::steady_clock::now();
        LoadedPicture picture = LoadPicture(files.jpeg);
        benchmark::DoNotOptimize(picture.level.bytes.data());
        // Read while picture is still alive, so freeing it is not counted here, though
        // BM_LoadPicture's loop does count it.
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!djpeg.empty()) {
            floor.push_back(Run({djpeg, "-scale", "1/8", "-outfile", "/dev/null", files.jpeg}));
        }
    }
    std::printf("LoadPicture, median of 15:              %7.2f ms\n", Median(ours) * 1e3);
    if (!djpeg.empty()) {
        std::printf("djpeg -scale 1/8, median of 15:         %7.2f ms\n", Median(floor) * 1e3);
        std::printf("ratio (goal: at most 1.15):             %7.3f\n", Median(ours) / Median(floor));
    } else {
        std::printf("djpeg not installed: no floor measured\n");
    }
    // Each file gets a process of its own because the peak never falls: after the JPEG, a smaller
    // load in the same process would not show.
    std::printf("peak RSS of a process loading the JPEG: %7.1f MiB\n", ProbeMemory(self, files.jpeg));
    std::printf("peak RSS of a process loading the PNG:  %7.1f MiB\n", ProbeMemory(self, files.png));
    std::printf("peak RSS of a process loading the BMP:  %7.1f MiB\n", ProbeMemory(self, files.bmp));
}

}  // namespace
}  // namespace kanvo

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
        try {
            const kanvo::LoadedPicture picture = kanvo::LoadPicture(argv[2]);
            std::printf("%d x %d, peak %ld KiB\n", picture.width, picture.height, kanvo::PeakResidentKiB());
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The memory probe runs this very program again.
    char self[4096];
    // readlink adds no terminator, so one byte is kept free for it. On failure it returns -1 and
    // the side-by-side part is left out.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        kanvo::SideBySide(self);
    }
    return 0;
}
