// kanvo-render: the saver's painting without a screen.  The real scene draws on
// SDL's software renderer into a frame in memory, frame after frame, as fast as
// the machine allows; frames are written as PNG files (and, with --video, piped
// into ffmpeg for a time-lapse).  Settings come from the flags only; no settings
// file is read or written.  Each artwork is taken over only once it is fully
// prepared, so the same pictures, seed and flags give the same frames.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/printable_text.h"
#include "core/random.h"
#include "core/result.h"
#include "picture/png_image.h"
#include "present/memory_presenter.h"
#include "scene/picture_list.h"
#include "scene/saver_scene.h"

extern char** environ;

namespace {

constexpr const char* kUsage =
    "usage: kanvo-render [--size WxH] [--frames N | --pictures K] [--every M] [--out DIR]\n"
    "                    [--pictures-dir DIR] [--high-quality] [--speed N] [--duration S]\n"
    "                    [--seed N] [--video FILE.mp4]\n"
    "  --size WxH          frame size (default 1280x720)\n"
    "  --frames N          render N frames\n"
    "  --pictures K        render until K pictures are painted (default 2)\n"
    "  --every M           write every M-th frame as a PNG (default 100; 0: only the last)\n"
    "  --out DIR           folder of the PNG frames (default frames)\n"
    "  --pictures-dir DIR  where the pictures come from (default: Pictures beside the program)\n"
    "  --high-quality      the finer dab palette\n"
    "  --speed N           drawing steps a frame (default 50)\n"
    "  --duration S        seconds a finished picture is held (default 5)\n"
    "  --seed N            seed of the main generator (default: from the clock)\n"
    "  --video FILE.mp4    also pipe every 4th frame into ffmpeg, a time-lapse at 30 frames a second\n";

constexpr int kVideoEvery = 4;
constexpr double kFramesPerSecond = 60.0;
// After the last picture is painted, frames go on until the view is back on the
// whole canvas, at most this many.
constexpr int kSettleFrames = 120;

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "kanvo-render: %s\n%s", kanvo::PrintableText(problem).c_str(), kUsage);
    return 2;
}

bool ParseInt(const std::string& text, long long low, long long high, long long& value)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

struct Options {
    int width = 1280;
    int height = 720;
    std::optional<long long> frames;
    std::optional<long long> pictures;
    long long every = 100;
    std::string out = "frames";
    std::string picturesDir;
    bool highQuality = false;
    std::int32_t speed = 50;
    std::int32_t duration = 5;
    std::optional<std::uint32_t> seed;
    std::string video;
};

// Returns -1 when the options are good, else the exit code.
int ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string text;
        long long number = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--high-quality") {
            o.highQuality = true;
        } else if (arg == "--size") {
            if (!value(text)) return UsageError("--size needs WxH");
            const auto x = text.find('x');
            long long w = 0;
            long long h = 0;
            if (x == std::string::npos || !ParseInt(text.substr(0, x), 1, 16384, w) ||
                !ParseInt(text.substr(x + 1), 1, 16384, h)) {
                return UsageError("--size needs WxH with each from 1 to 16384, not '" + text + "'");
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (arg == "--frames" || arg == "--pictures" || arg == "--every" || arg == "--speed" ||
                   arg == "--duration" || arg == "--seed") {
            if (!value(text)) return UsageError(arg + " needs a number");
            const long long low = (arg == "--frames" || arg == "--pictures") ? 1 : 0;
            const long long high = arg == "--seed" ? UINT32_MAX : INT32_MAX;
            if (!ParseInt(text, low, high, number)) {
                return UsageError(arg + " needs a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high) + ", not '" + text + "'");
            }
            if (arg == "--frames") o.frames = number;
            if (arg == "--pictures") o.pictures = number;
            if (arg == "--every") o.every = number;
            if (arg == "--speed") o.speed = static_cast<std::int32_t>(number);
            if (arg == "--duration") o.duration = static_cast<std::int32_t>(number);
            if (arg == "--seed") o.seed = static_cast<std::uint32_t>(number);
        } else if (arg == "--out" || arg == "--pictures-dir" || arg == "--video") {
            if (!value(text) || text.empty()) return UsageError(arg + " needs a path");
            (arg == "--out" ? o.out : arg == "--video" ? o.video : o.picturesDir) = text;
        } else {
            return UsageError("unknown argument '" + arg + "'");
        }
    }
    if (o.frames && o.pictures) return UsageError("--frames and --pictures exclude each other");
    if (!o.frames && !o.pictures) o.pictures = 2;
    if (o.speed == 0 && o.pictures) return UsageError("with --speed 0 no picture is ever painted; give --frames");
    if (o.picturesDir.empty()) o.picturesDir = kanvo::ModulePicturesFolder();
    return -1;
}

// ffmpeg reading raw frames on its standard input.  Started from an argument list,
// never through a shell; the output path goes in as a plain file name.
class VideoPipe {
public:
    bool Start(const std::string& path, int width, int height, std::string& problem)
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            problem = std::string("cannot make a pipe: ") + std::strerror(errno);
            return false;
        }
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::string output = "file:" + path;  // no protocol or option is read from the name
        std::vector<std::string> args = {"ffmpeg",
                                         "-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-y",
                                         "-f",
                                         "rawvideo",
                                         "-pix_fmt",
                                         "bgr0",
                                         "-video_size",
                                         size,
                                         "-framerate",
                                         "30",
                                         "-i",
                                         "pipe:0",
                                         "-vf",
                                         "pad=ceil(iw/2)*2:ceil(ih/2)*2",
                                         "-pix_fmt",
                                         "yuv420p",
                                         output};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const int status = ::posix_spawnp(&child, "ffmpeg", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (status != 0) {
            ::close(fds[1]);
            problem = status == ENOENT
                ? std::string("ffmpeg is not installed (not found on the PATH); --video needs it")
                : std::string("cannot start ffmpeg: ") + std::strerror(status);
            return false;
        }
        fd = fds[1];
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return true;
    }

    bool Write(const std::uint32_t* pixels, int width, int height, int pitch)
    {
        for (int y = 0; y < height; ++y) {
            const auto* bytes = reinterpret_cast<const char*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
            std::size_t left = static_cast<std::size_t>(width) * 4;
            while (left > 0) {
                const ssize_t n = ::write(fd, bytes, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                bytes += n;
                left -= static_cast<std::size_t>(n);
            }
        }
        return true;
    }

    // Closes the pipe and waits for ffmpeg; true when it ended well.
    bool Finish()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool Running() const { return fd >= 0; }

private:
    pid_t child = -1;
    int fd = -1;
};

std::string FramePath(const std::string& dir, long long frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", frame);
    return (std::filesystem::path(dir) / name).string();
}

std::string Clock(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    const long long s = std::llround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (const int code = ParseOptions(argc, argv, o); code >= 0) return code;

    std::error_code error;
    std::filesystem::create_directories(o.out, error);
    if (error) {
        std::fprintf(stderr, "kanvo-render: cannot make the folder '%s': %s\n", kanvo::PrintableText(o.out).c_str(),
                     error.message().c_str());
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    VideoPipe video;
    if (!o.video.empty()) {
        std::string problem;
        if (!video.Start(o.video, o.width, o.height, problem)) {
            std::fprintf(stderr, "kanvo-render: %s\n", kanvo::PrintableText(problem).c_str());
            return 1;
        }
    }

    const bool tty = ::isatty(STDERR_FILENO) == 1;
    long long frame = 0;
    int result = 0;
    try {
        kanvo::MemoryPresenter presenter(o.width, o.height);
        kanvo::CSaverScene scene(kanvo::SceneSetup{"", o.picturesDir});
        scene.Speed = o.speed;
        scene.Duration = o.duration;
        scene.HighQuality = o.highQuality;
        scene.SetWaitForPreparation(true);
        scene.SetSleepFunction([](int) {});
        scene.Initialize();
        if (o.seed) kanvo::ThreadRandom().Seed(*o.seed);
        kanvo::ThrowIfFailed(scene.CreateDeviceObjects(presenter), "creating the canvas");

        const auto start = std::chrono::steady_clock::now();
        auto lastReport = start - std::chrono::hours(1);
        long long paintedAt = -1;
        auto writeFrame = [&](const std::string& path) {
            kanvo::WritePngFile(path, presenter.Pixels(), o.width, o.height, presenter.PitchInTexels(), false);
        };
        for (;;) {
            ++frame;
            scene.OnFrameMove(presenter, static_cast<double>(frame) / kFramesPerSecond,
                              static_cast<float>(1.0 / kFramesPerSecond));
            if (scene.HasNewFrame()) {
                presenter.Clear(scene.GetClearColor());
                scene.Render(presenter, static_cast<double>(frame) / kFramesPerSecond,
                             static_cast<float>(1.0 / kFramesPerSecond));
                presenter.Present();
            }
            if (o.every > 0 && frame % o.every == 0) writeFrame(FramePath(o.out, frame));
            if (video.Running() && frame % kVideoEvery == 0 &&
                !video.Write(presenter.Pixels(), o.width, o.height, presenter.PitchInTexels())) {
                throw kanvo::ResultError(kanvo::kFail, "ffmpeg stopped reading the frames");
            }

            bool done = false;
            double share = 0.0;
            if (o.frames) {
                done = frame >= *o.frames;
                share = static_cast<double>(frame) / static_cast<double>(*o.frames);
            } else {
                const int painted = scene.PicturesPainted();
                if (painted >= *o.pictures && paintedAt < 0) paintedAt = frame;
                const bool settled =
                    scene.viewX < 0.5f && scene.viewY < 0.5f && scene.viewWidth > 255.5f && scene.viewHeight > 255.5f;
                done = paintedAt >= 0 && (settled || frame - paintedAt >= kSettleFrames);
                const double current = painted < *o.pictures ? std::min(1.0, scene.progress) : 0.0;
                share = std::min(1.0, (painted + current) / static_cast<double>(*o.pictures));
            }

            const auto now = std::chrono::steady_clock::now();
            const double elapsed = std::chrono::duration<double>(now - start).count();
            if (done || now - lastReport >= (tty ? std::chrono::milliseconds(100) : std::chrono::milliseconds(5000))) {
                lastReport = now;
                const double fps = elapsed > 0 ? static_cast<double>(frame) / elapsed : 0.0;
                const double left = share > 0.001 ? elapsed / share - elapsed : NAN;
                constexpr int kBar = 24;
                const int filled = static_cast<int>(share * kBar);
                std::string bar(static_cast<std::size_t>(filled), '#');
                bar.resize(kBar, '.');
                char line[256];
                std::snprintf(line, sizeof line, "[%s] frame %lld, pictures %d/%s, %.0f fps, %s left", bar.c_str(),
                              frame, scene.PicturesPainted(), o.pictures ? std::to_string(*o.pictures).c_str() : "-",
                              fps, Clock(done ? 0.0 : left).c_str());
                std::fprintf(stderr, tty ? "\r%s\033[K" : "%s\n", line);
                if (tty && done) std::fputc('\n', stderr);
            }
            if (done) break;
        }
        const std::string last = (std::filesystem::path(o.out) / "last.png").string();
        writeFrame(last);
        scene.Shutdown();
        std::printf("kanvo-render: %lld frames, %d pictures painted; frames in %s (last: %s)\n", frame,
                    scene.PicturesPainted(), kanvo::PrintableText(o.out).c_str(), kanvo::PrintableText(last).c_str());
    } catch (const std::exception& e) {
        if (tty) std::fputc('\n', stderr);
        std::fprintf(stderr, "kanvo-render: %s\n", kanvo::PrintableText(e.what()).c_str());
        result = 1;
    }
    if (!o.video.empty()) {
        if (!video.Finish()) {
            std::fprintf(stderr, "kanvo-render: ffmpeg could not make '%s'\n", kanvo::PrintableText(o.video).c_str());
            result = 1;
        } else if (result == 0) {
            std::printf("kanvo-render: video in %s\n", kanvo::PrintableText(o.video).c_str());
        }
    }
    return result;
}
