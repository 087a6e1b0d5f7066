// kanvo-render: the saver's painting without a screen.  The real scene draws on
// SDL's software renderer into a frame in memory, frame after frame, as fast as
// the machine allows; frames are written as PNG files (and, with --video, piped
// into ffmpeg for a time-lapse).  Settings come from the flags only; no settings
// file is read or written.  Each artwork is taken over only once it is fully
// prepared, so the same pictures, seed and flags give the same frames.
//
// The scene is updated every frame, but a frame is composed only when it is
// written: the composition is drawn afresh from the scene's state, so a frame
// composed after skipped ones is the frame a screen would have shown.  The
// writing (PNG compression, ffmpeg's pipe) runs on threads of a FrameSink while
// the next frames are painted.
//
// With --svg, the strokes of each picture's painting are recorded as the line
// drawer receives them and written as an SVG file once the picture is painted;
// --svg without --every, --out or --video writes only those files, and neither
// composes nor writes a frame.
#include <signal.h>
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
#include <thread>
#include <vector>

#include "core/printable_text.h"
#include "core/random.h"
#include "core/result.h"
#include "present/memory_presenter.h"
#include "scene/picture_list.h"
#include "scene/saver_scene.h"
#include "tools/frame_files.h"
#include "tools/frame_sink.h"
#include "tools/painting_recorder.h"
#include "tools/svg_painting.h"
#include "tools/video_pipe.h"

namespace {

constexpr const char* kUsage =
    "usage: kanvo-render [--size WxH] [--frames N | --pictures K] [--every M] [--out DIR]\n"
    "                    [--pictures-dir DIR] [--high-quality] [--speed N] [--duration S]\n"
    "                    [--seed N] [--video FILE.mp4] [--compose-all] [--sharp] [--svg FILE.svg]\n"
    "  --size WxH          frame size (default 1280x720)\n"
    "  --frames N          render N frames\n"
    "  --pictures K        render until K pictures are painted (default 2)\n"
    "  --every M           write every M-th frame as a PNG (default 100; 0: only the last)\n"
    "  --out DIR           folder of the PNG frames (default frames); a run's first written\n"
    "                      frame first removes the earlier frame-NNNNNN.png and last.png\n"
    "                      there (no other file)\n"
    "  --pictures-dir DIR  where the pictures come from (default: Pictures beside the program)\n"
    "  --high-quality      the finer dab palette\n"
    "  --sharp             the canvas at the frame's resolution (256 x 2, 4 or 8 a side, the most\n"
    "                      that fits the frame's height) instead of 256 x 256 stretched\n"
    "  --speed N           drawing steps a frame (default 50)\n"
    "  --duration S        seconds a finished picture is held (default 5)\n"
    "  --seed N            seed of the main generator (default: from the clock)\n"
    "  --video FILE.mp4    also pipe every 4th frame into ffmpeg, a time-lapse at 30 frames a second\n"
    "  --compose-all       compose every frame, as on a screen, not only those written (slower;\n"
    "                      the same frames)\n"
    "  --svg FILE.svg      write each painted picture's strokes (its contours, fills and dabs)\n"
    "                      as FILE-0001.svg, FILE-0002.svg, ...; gzip-compressed for FILE.svgz.\n"
    "                      Without --every, --out or --video only these files are written\n";

// The scene runs at 60 frames a second, so every 4th gives 15 for each second of it; shown at 30 a
// second, the video runs twice as fast.
constexpr int kVideoEvery = 4;
// Scene time is the frame number divided by this, whatever time the machine needs, so its speed
// does not enter the painting.
constexpr double kFramesPerSecond = 60.0;
// After the last picture is painted, frames go on until the view is back on the
// whole canvas, at most this many.
constexpr int kSettleFrames = 120;

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "kanvo-render: %s\n%s", kanvo::PrintableText(problem).c_str(), kUsage);
    return 2;
}

// Accepts a whole decimal number from low to high and leaves value alone otherwise. The wide type
// lets the callers' limits, up to UINT32_MAX for a seed, be tested before the number is narrowed.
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
    // Empty means not given. Once ParseOptions returns -1, exactly one of frames and pictures
    // holds a number, and main picks its end condition by asking whether frames does.
    std::optional<long long> frames;
    std::optional<long long> pictures;
    long long every = 100;
    std::string out = "frames";
    std::string picturesDir;
    bool highQuality = false;
    bool sharp = false;
    std::int32_t speed = 50;
    std::int32_t duration = 5;
    std::optional<std::uint32_t> seed;
    std::string video;
    bool composeAll = false;
    std::string svg;
    // --every or --out was given: frames are asked for also with --svg.
    bool framesAsked = false;
    // Only the SVG files are written: no frame is composed.
    bool SvgOnly() const { return !svg.empty() && !framesAsked && video.empty() && !composeAll; }
};

// Returns -1 when the options are good, else the exit code.
int ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, whatever it looks like: --out --sharp makes
        // --sharp the folder's name.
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
        } else if (arg == "--sharp") {
            o.sharp = true;
        } else if (arg == "--compose-all") {
            o.composeAll = true;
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
            // Zero is good for --every (only the last frame), --speed, --duration and --seed, but
            // a run needs at least one frame or picture.
            const long long low = (arg == "--frames" || arg == "--pictures") ? 1 : 0;
            const long long high = arg == "--seed" ? UINT32_MAX : INT32_MAX;
            if (!ParseInt(text, low, high, number)) {
                return UsageError(arg + " needs a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high) + ", not '" + text + "'");
            }
            if (arg == "--frames") o.frames = number;
            if (arg == "--pictures") o.pictures = number;
            if (arg == "--every") {
                o.every = number;
                o.framesAsked = true;
            }
            if (arg == "--speed") o.speed = static_cast<std::int32_t>(number);
            if (arg == "--duration") o.duration = static_cast<std::int32_t>(number);
            if (arg == "--seed") o.seed = static_cast<std::uint32_t>(number);
        } else if (arg == "--out" || arg == "--pictures-dir" || arg == "--video") {
            if (!value(text) || text.empty()) return UsageError(arg + " needs a path");
            (arg == "--out" ? o.out : arg == "--video" ? o.video : o.picturesDir) = text;
            if (arg == "--out") o.framesAsked = true;
        } else if (arg == "--svg") {
            if (!value(text) || !kanvo::IsSvgName(text)) {
                return UsageError("--svg needs a file name ending in .svg or .svgz");
            }
            o.svg = text;
        } else {
            return UsageError("unknown argument '" + arg + "'");
        }
    }
    if (o.frames && o.pictures) return UsageError("--frames and --pictures exclude each other");
    if (!o.frames && !o.pictures) o.pictures = 2;
    // A run counted in pictures would not end, since main's loop waits for the count to rise.
    if (o.speed == 0 && o.pictures) return UsageError("with --speed 0 no picture is ever painted; give --frames");
    if (o.picturesDir.empty()) o.picturesDir = kanvo::ModulePicturesFolder();
    return -1;
}

// 125.4 seconds give 2:05; minutes are not carried into hours, so 3725 give 62:05. An unknown
// time, NAN or negative, gives dashes.
std::string Clock(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) return "--:--";
    const long long s = std::llround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

// PNG files compressed at once: the processors the scene's worker leaves, at most 4.
int PngThreads()
{
    // hardware_concurrency may return 0 for unknown, which gives one thread, as one core does; 3
    // cores give 2, and 8 give 4.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u));
}

}  // namespace

// The objects nest by lifetime: the video pipe outlives the frame sink, whose thread writes to it,
// and the sink outlives the try block, so frames already queued are still handled when an
// exception ends the painting.
int main(int argc, char** argv)
{
    Options o;
    if (const int code = ParseOptions(argc, argv, o); code >= 0) return code;

    std::error_code error;
    if (!o.SvgOnly()) std::filesystem::create_directories(o.out, error);
    // Stays clear when no folder is needed, and an existing folder is not an error.
    if (error) {
        std::fprintf(stderr, "kanvo-render: cannot make the folder '%s': %s\n", kanvo::PrintableText(o.out).c_str(),
                     error.message().c_str());
        return 1;
    }
    if (!o.svg.empty()) {
        try {
            // Tried before the painting starts, so an unusable SVG path shows at once and not
            // after a whole picture.
            kanvo::CheckSvgFileWritable(kanvo::NumberedSvgName(o.svg, 1));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kanvo-render: %s\n", kanvo::PrintableText(e.what()).c_str());
            return 1;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored, a write to an ffmpeg that has ended fails with an error instead of
    // killing this process.
    kanvo::VideoPipe video;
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
    {
        // Left empty without a video, which makes the sink start no video thread.
        kanvo::FrameSink::VideoWriter toVideo;
        if (video.Running())
            toVideo = [&video](const std::uint32_t* texels) {
                video.Write(texels);
            };
        std::optional<kanvo::FrameSink> sink;
        if (!o.SvgOnly()) sink.emplace(o.width, o.height, PngThreads(), toVideo);
        int svgWritten = 0;
        try {
            kanvo::MemoryPresenter presenter(o.width, o.height);
            kanvo::CSaverScene scene(kanvo::SceneSetup{"", o.picturesDir});
            scene.Speed = o.speed;
            scene.Duration = o.duration;
            scene.HighQuality = o.highQuality;
            scene.Sharp = o.sharp;
            scene.SetWaitForPreparation(true);
            // A sleep the scene asks for through this function costs no time.
            scene.SetSleepFunction([](int) {});
            scene.Initialize();
            // Set after Initialize, so that any draws made there cannot shift the sequence the
            // painting gets.
            if (o.seed) kanvo::ThreadRandom().Seed(*o.seed);
            kanvo::ThrowIfFailed(scene.CreateDeviceObjects(presenter), "creating the canvas");
            // Built on the scene, so it is declared after it and goes first, also when an
            // exception unwinds.
            std::optional<kanvo::PaintingRecorder> recorder;
            if (!o.svg.empty()) recorder.emplace(scene);

            const auto start = std::chrono::steady_clock::now();
            // An hour back, so the first frame is reported at once.
            auto lastReport = start - std::chrono::hours(1);
            // The frame at which the asked count of pictures was reached; -1 until then.
            long long paintedAt = -1;
            bool earlierRemoved = false;
            const std::string last = (std::filesystem::path(o.out) / kanvo::kLastFrameName).string();
            // The order in a pass matters: the scene moves on, a finished picture's strokes are
            // saved, the end is decided, and only then is it known whether this frame must be
            // composed, since the last one is needed whatever --every says, unless only SVG files
            // are written.
            for (;;) {
                ++frame;
                const double time = static_cast<double>(frame) / kFramesPerSecond;
                const auto elapsed = static_cast<float>(1.0 / kFramesPerSecond);
                scene.OnFrameMove(presenter, time, elapsed);
                // A picture painted while the view settles after the last one asked
                // for gets no file.
                if (recorder && svgWritten < scene.PicturesPainted() && (!o.pictures || svgWritten < *o.pictures)) {
                    // Counted up first, so the file numbers start at 1.
                    ++svgWritten;
                    const auto [width, height] =
                        kanvo::SvgPictureSize(recorder->PictureWidth(), recorder->PictureHeight());
                    kanvo::WriteSvgFile(kanvo::NumberedSvgName(o.svg, svgWritten),
                                        kanvo::PaintingSvg(recorder->TakeStrokes(), width, height));
                }

                bool done = false;
                double share = 0.0;
                if (o.frames) {
                    done = frame >= *o.frames;
                    share = static_cast<double>(frame) / static_cast<double>(*o.frames);
                } else {
                    const int painted = scene.PicturesPainted();
                    // Only the first frame that reaches the count is kept; later pictures must not
                    // restart the settling time.
                    if (painted >= *o.pictures && paintedAt < 0) paintedAt = frame;
                    // Within half a texel of the 256 canvas, at every scale.
                    const float half = 0.5f * static_cast<float>(scene.CanvasScale());
                    // At scale 1 and side 256 the view must start below 0.5 and span more than
                    // 255.5; at scale 4 and side 1024 the limits are 2 and 1022.
                    const float side = static_cast<float>(scene.CanvasSide()) - half;
                    const bool settled =
                        scene.viewX < half && scene.viewY < half && scene.viewWidth > side && scene.viewHeight > side;
                    // The view may need time to settle, or not come within the limits at all, so
                    // the frame limit ends the wait. With only SVG files wanted the view does not
                    // matter.
                    done = paintedAt >= 0 && (settled || frame - paintedAt >= kSettleFrames || o.SvgOnly());
                    const double current = painted < *o.pictures ? std::min(1.0, scene.progress) : 0.0;
                    // With one of two pictures painted and the second half done, (1 + 0.5) / 2 =
                    // 0.75. The cap holds when a further picture is finished during the settling.
                    share = std::min(1.0, (painted + current) / static_cast<double>(*o.pictures));
                }

                // The test of every > 0 comes first, as frame % 0 is undefined.
                const bool toPng = !o.SvgOnly() && o.every > 0 && frame % o.every == 0;
                const bool toVideoNow = video.Running() && frame % kVideoEvery == 0;
                // Without a new frame nothing is redrawn, and the presenter's pixels are submitted
                // below as they stand.
                if ((o.composeAll || toPng || toVideoNow || (done && !o.SvgOnly())) && scene.HasNewFrame()) {
                    presenter.Clear(scene.GetClearColor());
                    scene.Render(presenter, time, elapsed);
                    presenter.Present();
                }
                // Done before the first Submit that names a PNG file, or the removal could take a
                // frame of this run. Waiting until a frame is due keeps the earlier files when the
                // run fails before that.
                if ((toPng || done) && !earlierRemoved && !o.SvgOnly()) {
                    kanvo::RemoveEarlierFrames(o.out);
                    earlierRemoved = true;
                }
                const std::string png =
                    toPng ? (std::filesystem::path(o.out) / kanvo::FrameFileName(frame)).string() : std::string();
                // Called on every pass with a sink: with no PNG and no video it copies nothing but
                // still reports a failed write, so the run stops early. Submit copies the texels,
                // so the next pass may draw over them.
                if (sink && !sink->Submit(presenter.Pixels(), presenter.PitchInTexels(), png, toVideoNow)) {
                    throw kanvo::ResultError(kanvo::kFail, sink->Error());
                }

                const auto now = std::chrono::steady_clock::now();
                const double seconds = std::chrono::duration<double>(now - start).count();
                // About ten reports a second on a terminal, one in five seconds elsewhere; the
                // last frame is reported regardless.
                if (done ||
                    now - lastReport >= (tty ? std::chrono::milliseconds(100) : std::chrono::milliseconds(5000))) {
                    lastReport = now;
                    const double fps = seconds > 0 ? static_cast<double>(frame) / seconds : 0.0;
                    // After 30 seconds at share 0.25, 30 / 0.25 - 30 = 90 seconds are left. Near
                    // the start the share is too small for an estimate, and NAN makes Clock print
                    // dashes.
                    const double left = share > 0.001 ? seconds / share - seconds : NAN;
                    constexpr int kBar = 24;
                    const int filled = static_cast<int>(share * kBar);
                    // The share is at most 1, so there are at most 24 marks; 0.5 gives 12 and the
                    // rest is filled with dots.
                    std::string bar(static_cast<std::size_t>(filled), '#');
                    bar.resize(kBar, '.');
                    char line[256];
                    std::snprintf(line, sizeof line, "[%s] frame %lld, pictures %d/%s, %.0f fps, %s left", bar.c_str(),
                                  frame, scene.PicturesPainted(),
                                  o.pictures ? std::to_string(*o.pictures).c_str() : "-", fps,
                                  Clock(done ? 0.0 : left).c_str());
                    // On a terminal the report overwrites the one before and clears what is left
                    // of it; elsewhere each gets a line.
                    std::fprintf(stderr, tty ? "\r%s\033[K" : "%s\n", line);
                    if (tty && done) std::fputc('\n', stderr);
                }
                if (done) break;
            }
            // The last frame goes in once more, as last.png; not to the video, which the loop has
            // served. Finish waits for the queued writes, so a failure among them is raised before
            // success is printed.
            if (sink &&
                (!sink->Submit(presenter.Pixels(), presenter.PitchInTexels(), last, false) || !sink->Finish())) {
                throw kanvo::ResultError(kanvo::kFail, sink->Error());
            }
            // Let go before Shutdown, while the scene it was built on is still up.
            recorder.reset();
            scene.Shutdown();
            std::string files;
            if (sink) {
                files = "; frames in " + kanvo::PrintableText(o.out) + " (last: " + kanvo::PrintableText(last) + ")";
            }
            if (svgWritten > 0) {
                files += "; SVG files " + kanvo::PrintableText(kanvo::NumberedSvgName(o.svg, 1)) +
                    (svgWritten > 1 ? " to " + kanvo::PrintableText(kanvo::NumberedSvgName(o.svg, svgWritten)) : "");
            } else if (!o.svg.empty()) {
                files += "; no picture painted, no SVG file";
            }
            std::printf("kanvo-render: %lld frames, %d pictures painted, canvas %d x %d (scale %d)%s\n", frame,
                        scene.PicturesPainted(), scene.CanvasSide(), scene.CanvasSide(), scene.CanvasScale(),
                        files.c_str());
        } catch (const std::exception& e) {
            // Leaves the progress line, so the message gets its own.
            if (tty) std::fputc('\n', stderr);
            std::fprintf(stderr, "kanvo-render: %s\n", kanvo::PrintableText(e.what()).c_str());
            // No return here: the sink and then the video are still closed in order below.
            result = 1;
        }
    }  // the sink's threads end here, before ffmpeg's pipe is closed
    if (!o.video.empty()) {
        // Finished also after a failed run; the video is announced only when both the run and
        // ffmpeg ended well.
        if (!video.Finish()) {
            std::fprintf(stderr, "kanvo-render: ffmpeg could not make '%s'\n", kanvo::PrintableText(o.video).c_str());
            result = 1;
        } else if (result == 0) {
            std::printf("kanvo-render: video in %s\n", kanvo::PrintableText(o.video).c_str());
        }
    }
    return result;
}
