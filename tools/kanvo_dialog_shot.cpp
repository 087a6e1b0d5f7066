// kanvo-dialog-shot: a picture of the settings dialog over the saver's painting,
// without a screen. The scene paints for a number of frames on SDL's software
// renderer, then the dialog is drawn over the last frame and the frame is written
// as a PNG. No settings file is read or written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/printable_text.h"
#include "core/random.h"
#include "core/result.h"
#include "os/display_info.h"
#include "picture/png_image.h"
#include "present/memory_presenter.h"
#include "scene/saver_scene.h"
#include "ui/config_dialog.h"
#include "ui/dialog_resource_manager.h"

namespace {

constexpr const char* kUsage =
    "usage: kanvo-dialog-shot [--size WxH] [--pictures-dir DIR] [--frames N] [--open-list]\n"
    "                         [--speed N] [--duration S] OUT.png\n"
    "  --size WxH          frame size (default 800x600)\n"
    "  --pictures-dir DIR  the pictures painted behind the dialog (default: none, the dialog over black)\n"
    "  --frames N          frames painted before the dialog is drawn (default 400; none without pictures)\n"
    "  --open-list         draw the display-size list opened\n"
    "  --speed N           the drawing speed the dialog shows (default 50)\n"
    "  --duration S        the waiting time the dialog shows (default 5)\n";

// Exit code 2 marks a bad command line; failures while painting or writing give 1.
int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "kanvo-dialog-shot: %s\n%s", kanvo::PrintableText(problem).c_str(), kUsage);
    return 2;
}

// Takes whole decimal numbers from low to high. On false *value keeps what it held, here the
// default.
bool ParseNumber(const std::string& text, long low, long high, long* value)
{
    // strtol would read an empty text as 0 and leave end at the terminator, which the test below
    // would accept.
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it, so an older error would pass for one of
    // this call.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // For "12x" end stops at the x, so the text is refused and not read as 12.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// The modes a typical display offers, some sizes at two refresh rates.
std::vector<kanvo::DisplayMode> SampleModes()
{
    // 800x600 and 1920x1080 come twice. The size main gives the scene, 1920x1080, is one of these.
    return {{640, 480, 60, 1},   {800, 600, 60, 1},    {800, 600, 75, 1},   {1024, 768, 60, 1},
            {1280, 720, 60, 1},  {1280, 1024, 60, 1},  {1366, 768, 60, 1},  {1600, 900, 60, 1},
            {1920, 1080, 60, 1}, {1920, 1080, 144, 1}, {2560, 1440, 60, 1}, {3840, 2160, 60, 1}};
}

}  // namespace

// Parsing ends before anything is created, so a bad command line costs no work. The locals of the
// try block are destroyed in reverse order: the dialog goes before the manager and the scene it
// was built with, and the presenter last.
int main(int argc, char** argv)
{
    long width = 800;
    long height = 600;
    long frames = 400;
    long speed = 50;
    long duration = 5;
    bool openList = false;
    std::string picturesDir;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--open-list") {
            openList = true;
        } else if (arg == "--size") {
            // A missing value becomes an empty text, which the checks below refuse.
            const std::string text = hasValue ? argv[++i] : "";
            const auto x = text.find('x');
            // Split at the first x: 800x600 gives 800 and 600, while 800x600x2 leaves 600x2 for
            // the height and fails.
            if (x == std::string::npos || !ParseNumber(text.substr(0, x), 400, 16384, &width) ||
                !ParseNumber(text.substr(x + 1), 450, 16384, &height)) {
                return UsageError("--size needs WxH of at least 400x450 (the dialog's room), not '" + text + "'");
            }
        } else if (arg == "--frames") {
            const std::string text = hasValue ? argv[++i] : "";
            if (!ParseNumber(text, 0, 1000000, &frames)) {
                return UsageError("--frames needs a whole number from 0 to 1000000, not '" + text + "'");
            }
        } else if (arg == "--speed" || arg == "--duration") {
            // The next argument is taken as the value even with a leading minus, so --speed -5
            // works.
            const std::string text = hasValue ? argv[++i] : "";
            if (!ParseNumber(text, -1000000, 1000000, arg == "--speed" ? &speed : &duration)) {
                return UsageError(arg + " needs a whole number from -1000000 to 1000000, not '" + text + "'");
            }
        } else if (arg == "--pictures-dir") {
            if (!hasValue) return UsageError("--pictures-dir needs a folder");
            picturesDir = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("unknown argument '" + arg + "'");
        } else if (out.empty()) {
            out = arg;
        } else {
            return UsageError("only one output file, not also '" + arg + "'");
        }
    }
    if (out.empty()) return UsageError("no output file given");
    // Tested after the loop, so --frames gives way wherever it stands; the painting loop is then
    // skipped and the scene drawn at time 0.
    if (picturesDir.empty()) frames = 0;

    try {
        kanvo::MemoryPresenter presenter(static_cast<int>(width), static_cast<int>(height));
        kanvo::CSaverScene scene(kanvo::SceneSetup{"", picturesDir});
        scene.SetWaitForPreparation(true);
        // A sleep requested through this function returns at once, so it does not slow the
        // painting.
        scene.SetSleepFunction([](int) {});
        kanvo::ThrowIfFailed(scene.Initialize(), "starting the scene");
        // A fixed seed, set after Initialize, makes this thread's later random draws start from
        // the same state on each run.
        kanvo::ThreadRandom().Seed(1);
        kanvo::ThrowIfFailed(scene.CreateDeviceObjects(presenter), "creating the canvas");
        // Independent of the frame size from --size, which went to the presenter.
        scene.Width = 1920;
        scene.Height = 1080;
        scene.Speed = static_cast<std::int32_t>(speed);
        scene.Duration = static_cast<std::int32_t>(duration);

        kanvo::DialogResourceManager manager;
        manager.OnCreateDevice(&presenter);
        manager.OnResetDevice();
        const auto dialog = kanvo::CreateConfigDialog(SampleModes());
        if (kanvo::Failed(dialog->Build(&scene, &manager))) {
            std::fprintf(stderr, "kanvo-dialog-shot: the dialog cannot show its text: %s\n",
                         kanvo::PrintableText(manager.FontError()).c_str());
            return 1;
        }
        constexpr double kFrameSeconds = 1.0 / 60.0;
        // Time comes from the frame number, not from a clock: frame 400 is at 400 / 60 = 6.67
        // seconds. The loop only advances the scene; it is drawn once, afterwards.
        for (long frame = 1; frame <= frames; ++frame) {
            scene.OnFrameMove(presenter, static_cast<double>(frame) * kFrameSeconds, kFrameSeconds);
        }
        presenter.Clear(scene.GetClearColor());
        scene.Render(presenter, static_cast<double>(frames) * kFrameSeconds, kFrameSeconds);
        kanvo::Dialog& shown = dialog->GetDialog();
        if (openList) {
            const kanvo::Control* combo = shown.GetComboBox(kanvo::IDC_RESOLUTION);
            // The combo box's bounds are relative to the dialog, so both offsets are added; 10
            // more puts the point inside the box.
            const int x = shown.Bounds().left + combo->Bounds().left + 10;
            const int y = shown.Bounds().top + combo->Bounds().top + 10;
            // A press and a release at one point make a click, which opens the list. The move then
            // puts the pointer 70 texels below the top of the box.
            shown.MsgProc({kanvo::InputKind::kButtonDown, x, y, kanvo::MouseButton::kLeft, 0});
            shown.MsgProc({kanvo::InputKind::kButtonUp, x, y, kanvo::MouseButton::kLeft, 0});
            shown.MsgProc({kanvo::InputKind::kMouseMove, x, y + 60, kanvo::MouseButton::kNone, 0});
        }
        // Drawn after the scene, so it lies on top; Present comes before the pixels are read.
        kanvo::ThrowIfFailed(shown.Render(presenter), "drawing the dialog");
        presenter.Present();
        kanvo::WritePngFile(out, presenter.Pixels(), static_cast<int>(width), static_cast<int>(height),
                            presenter.PitchInTexels(), false);
        scene.Shutdown();
        const std::string font = manager.GetFont(0) != nullptr ? manager.GetFont(0)->File().path : "-";
        std::printf("kanvo-dialog-shot: %s (%ldx%ld, %ld frames painted, font %s)\n", kanvo::PrintableText(out).c_str(),
                    width, height, frames, kanvo::PrintableText(font).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kanvo-dialog-shot: %s\n", kanvo::PrintableText(e.what()).c_str());
        return 1;
    }
    return 0;
}
