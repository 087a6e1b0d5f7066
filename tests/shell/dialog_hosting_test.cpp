// The settings dialog in the configuration and full-screen modes: its buttons,
// F1, the grace time after the dialog closes, the parent window, the device
// notifications, and a dialog without its font.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "shell/saver_shell.h"
#include "tests/shell/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

using test::Contains;
using test::Exactly;
using test::FakeFramework;
using test::FakeScene;
using test::FakeSceneFactory;
using test::Log;
using test::TempDir;

std::uint32_t tick = 0;
std::uint32_t Tick() { return tick; }

// Back-buffer points on the dialog's controls (the dialog's corner is at 20, 20).
struct Point {
    int x;
    int y;
};
constexpr Point kOk{100, 350};
constexpr Point kCancel{200, 350};
constexpr Point kReset{300, 350};
constexpr Point kSpeedRightEnd{279, 120};  // the speed slider's last value, 50
constexpr Point kOutside{900, 600};        // the animation, off the dialog

int QuitCount(const Log& log) { return Exactly(log, "PostQuit 0"); }

// One input of a scripted run, at a tick.
enum class Act { kF1, kKey, kEscape, kLeftUp, kOk, kCancel, kReset, kSpeedSlider };
struct Step {
    std::uint32_t at;
    Act act;
};

void Perform(FakeFramework& f, const Step& step)
{
    tick = step.at;
    switch (step.act) {
        case Act::kF1:
            f.Key(kKeyF1);
            break;
        case Act::kKey:
            f.Key('A');
            break;
        case Act::kEscape:
            f.Key(kKeyEscape);
            break;
        case Act::kLeftUp:
            f.Message(WindowMessage{MessageKind::kButtonUp, 0, false, kButtonLeft, kOutside.x, kOutside.y});
            break;
        case Act::kOk:
            f.Click(kOk.x, kOk.y);
            break;
        case Act::kCancel:
            f.Click(kCancel.x, kCancel.y);
            break;
        case Act::kReset:
            f.Click(kReset.x, kReset.y);
            break;
        case Act::kSpeedSlider:
            f.Click(kSpeedRightEnd.x, kSpeedRightEnd.y);
            break;
    }
}

// A run whose settings file lies in a folder of its own; the file holds Speed=100
// when `withFile`.
struct ScriptedRun {
    explicit ScriptedRun(bool withFile = false)
    {
        if (withFile) {
            std::ofstream(ini) << "[Kanvo]\nSpeed=100\n";
        }
    }
    SceneFactory Factory()
    {
        return FakeSceneFactory(log, [this](FakeScene& s) {
            s.settings = CSettings(ini);
            s.settings.Load();
            scene = &s;
        });
    }
    std::string FileText() const
    {
        std::ifstream in(ini);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Written() const { return FileText().find("Duration") != std::string::npos; }
    // The step after which the first quit message was posted, or -1.
    int QuitStep() const { return quitStep; }

    // Runs `steps` in a full-screen or configuration shell, noting after which
    // step the first quit message was posted.
    template <typename Shell, typename... Args> void Play(const std::vector<Step>& steps, Args&&... args)
    {
        Shell shell(framework, Factory(), std::forward<Args>(args)...);
        framework.script = [&](FakeFramework& f) {
            f.Frame();
            for (std::size_t i = 0; i < steps.size(); ++i) {
                Perform(f, steps[i]);
                if (quitStep < 0 && QuitCount(log) > 0) quitStep = static_cast<int>(i);
                f.Frame();
            }
            dialogVisible = shell.ConfigDialog().GetDialog().GetVisible();
            const Slider* speed = shell.ConfigDialog().GetDialog().GetSlider(IDC_SPEED);
            speedSlider = speed != nullptr ? speed->GetValue() : -1;
            speedInForce = scene->settings.Speed;
        };
        exitCode = shell.Run();
    }

    TempDir dir;
    std::string ini = dir.File("kanvo.ini");
    Log log;
    FakeFramework framework{log};
    FakeScene* scene = nullptr;
    int quitStep = -1;
    bool dialogVisible = false;
    int speedSlider = -1;
    int speedInForce = -1;
    int exitCode = -1;
};

// The full-screen states: hidden or visible, and what each input does there.
TEST(DialogHostingTest, FullScreenStateTable)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int quitStep;  // after which step the run ends, -1: it goes on
        bool written;
        bool visibleAtEnd;
    };
    const Case cases[] = {
        {"a key at the very start ends the run", {{5, Act::kKey}}, 0, false, false},
        {"a left release at the very start ends the run", {{5, Act::kLeftUp}}, 0, false, false},
        {"F1 shows the dialog; keys then stay with it", {{5, Act::kF1}, {9000, Act::kKey}}, -1, false, true},
        {"a left release beside the shown dialog", {{5, Act::kF1}, {9000, Act::kLeftUp}}, -1, false, true},
        {"F1 hides it again; the next key ends the run",
         {{5, Act::kF1}, {6, Act::kF1}, {7, Act::kKey}},
         2,
         false,
         false},
        {"OK writes, closes, and its release does not end the run",
         {{5, Act::kF1}, {50000, Act::kOk}},
         -1,
         true,
         false},
        {"OK, then a key within the second", {{5, Act::kF1}, {50000, Act::kOk}, {51000, Act::kKey}}, -1, true, false},
        {"OK, then a key after the second", {{5, Act::kF1}, {50000, Act::kOk}, {51001, Act::kKey}}, 2, true, false},
        {"Cancel, then a click within the second",
         {{5, Act::kF1}, {50000, Act::kCancel}, {50999, Act::kLeftUp}},
         -1,
         false,
         false},
        {"Cancel, then a click after the second",
         {{5, Act::kF1}, {50000, Act::kCancel}, {51001, Act::kLeftUp}},
         2,
         false,
         false},
        {"OK just before the counter wraps: within, then after the second",
         {{5, Act::kF1}, {0xFFFFFF00u, Act::kOk}, {0x2E8u, Act::kKey}, {0x2E9u, Act::kKey}},
         3,
         true,
         false},
        {"F1 does not renew the grace time of the last OK",
         {{5, Act::kF1},
          {50000, Act::kOk},
          {50100, Act::kF1},
          {50200, Act::kF1},
          {50500, Act::kKey},
          {51001, Act::kKey}},
         5,
         true,
         false},
        {"Reset keeps the dialog open and writes nothing",
         {{5, Act::kF1}, {9000, Act::kReset}, {20000, Act::kKey}},
         -1,
         false,
         true},
        {"Escape with the dialog open ends the run and writes nothing",
         {{5, Act::kF1}, {6, Act::kSpeedSlider}, {7, Act::kEscape}},
         2,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRun run;
        run.Play<CFullScreenShell>(c.steps, Tick);
        EXPECT_EQ(run.QuitStep(), c.quitStep);
        EXPECT_EQ(run.Written(), c.written);
        EXPECT_EQ(run.dialogVisible, c.visibleAtEnd);
        EXPECT_EQ(run.exitCode, 0);
    }
}

// What the dialog leaves in force and on disk.
TEST(DialogHostingTest, FullScreenSettingsAfterTheButtons)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int speedInForce;
        int speedSlider;
        const char* fileSpeed;  // the Speed line of the file afterwards
    };
    const Case cases[] = {
        // F1 keeps the change for this run, unwritten.
        {"slider, then F1", {{5, Act::kF1}, {6, Act::kSpeedSlider}, {7, Act::kF1}}, 250, 50, "Speed=100"},
        {"slider, then OK", {{5, Act::kF1}, {6, Act::kSpeedSlider}, {7, Act::kOk}}, 250, 50, "Speed=250"},
        // Cancel puts the file's value back; the control keeps what was chosen.
        {"slider, then Cancel", {{5, Act::kF1}, {6, Act::kSpeedSlider}, {7, Act::kCancel}}, 100, 50, "Speed=100"},
        {"slider, then Reset", {{5, Act::kF1}, {6, Act::kSpeedSlider}, {7, Act::kReset}}, 50, 10, "Speed=100"},
        {"Reset, then OK", {{5, Act::kF1}, {6, Act::kReset}, {7, Act::kOk}}, 50, 10, "Speed=50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRun run(true);
        run.Play<CFullScreenShell>(c.steps, Tick);
        EXPECT_EQ(run.speedInForce, c.speedInForce);
        EXPECT_EQ(run.speedSlider, c.speedSlider);
        EXPECT_NE(run.FileText().find(c.fileSpeed), std::string::npos) << run.FileText();
        EXPECT_EQ(QuitCount(run.log), 0);
    }
}

// The cursor is shown exactly while the dialog is, and a shown dialog has every
// frame composed even when the scene made no new one.
TEST(DialogHostingTest, FullScreenCursorAndFrames)
{
    Log log;
    FakeFramework framework(log);
    CFullScreenShell shell(framework, FakeSceneFactory(log, [](FakeScene& s) { s.newFrame = false; }), Tick);
    std::vector<std::string> seen;
    framework.script = [&](FakeFramework& f) {
        const auto frame = [&](const char* name) {
            const std::size_t before = log.size();
            f.Frame();
            const bool presented =
                std::find(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(), "Present") != log.end();
            seen.push_back(std::string(name) + (presented ? " composed" : " idle"));
        };
        const auto cursor = [&](const char* name) {
            seen.push_back(std::string(name) + " " + log.back());
        };
        frame("hidden");
        f.Key(kKeyF1);
        cursor("F1");
        frame("shown");
        frame("shown");
        f.Key(kKeyF1);
        cursor("F1");
        frame("hidden");
        f.Key(kKeyF1);
        tick = 7000;
        f.Click(kOk.x, kOk.y);
        cursor("OK");
        frame("closed");
    };
    EXPECT_EQ(shell.Run(), 0);
    // A still scene: the dialog's frame is drawn when it appears and when it goes
    // (else it would stay on screen through a pause), not while nothing changes.
    const std::vector<std::string> expected = {
        "hidden idle",     "F1 Cursor show=1 clip=1", "shown composed", "shown idle", "F1 Cursor show=0 clip=1",
        "hidden composed", "OK Cursor show=0 clip=1", "closed idle",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(QuitCount(log), 0);
}

// The configuration mode's buttons end or continue the run, and only OK writes.
TEST(DialogHostingTest, ConfigurationButtons)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int quitStep;
        const char* fileSpeed;  // nullptr: nothing written
        bool visibleAtEnd;
    };
    const Case cases[] = {
        {"slider, then OK", {{1, Act::kSpeedSlider}, {2, Act::kOk}}, 1, "Speed=250", true},
        {"slider, then Cancel", {{1, Act::kSpeedSlider}, {2, Act::kCancel}}, 1, nullptr, true},
        {"Reset, then Cancel", {{1, Act::kSpeedSlider}, {2, Act::kReset}, {3, Act::kCancel}}, 2, nullptr, true},
        {"slider, Reset, then OK", {{1, Act::kSpeedSlider}, {2, Act::kReset}, {3, Act::kOk}}, 2, "Speed=50", true},
        {"slider, then Escape", {{1, Act::kSpeedSlider}, {2, Act::kEscape}}, 1, nullptr, true},
        {"keys and clicks beside the dialog do nothing",
         {{1, Act::kKey}, {2, Act::kLeftUp}, {3, Act::kF1}},
         -1,
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRun run;
        run.Play<CConfigShell>(c.steps, WindowHandle{0});
        EXPECT_EQ(run.QuitStep(), c.quitStep);
        if (c.fileSpeed == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(run.ini));
        } else {
            EXPECT_NE(run.FileText().find(c.fileSpeed), std::string::npos) << run.FileText();
        }
        EXPECT_EQ(run.dialogVisible, c.visibleAtEnd);
    }
}

// The parent is unusable from the start to the end of the run, also when the run
// fails after its start; a run that fails before it never touches the parent.
TEST(DialogHostingTest, ConfigurationParentWindow)
{
    struct Case {
        const char* name;
        WindowHandle foreground;
        std::function<void(FakeFramework&, FakeScene&)> inject;
        std::vector<std::string> parentCalls;
        int exitCode;
    };
    const auto none = [](FakeFramework&, FakeScene&) {
    };
    const Case cases[] = {
        {"no parent", 0, none, {}, 0},
        {"a parent", 4242, none, {"EnableWindow 4242 off", "KeepWindowOnTop 4242", "EnableWindow 4242 on"}, 0},
        {"a failing frame after the start",
         4242,
         [](FakeFramework&, FakeScene& s) { s.frameMoveFailure = kFileNotFound; },
         {"EnableWindow 4242 off", "KeepWindowOnTop 4242", "EnableWindow 4242 on"},
         kExitCodeFailure},
        {"a failing start",
         4242,
         [](FakeFramework&, FakeScene& s) { s.initializeResult = kOutOfMemory; },
         {},
         kExitCodeFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        FakeFramework framework(log);
        int exitCode = -1;
        {
            CConfigShell shell(framework, FakeSceneFactory(log, [&](FakeScene& s) { c.inject(framework, s); }),
                               c.foreground);
            exitCode = shell.Run();
        }
        std::vector<std::string> parentCalls;
        std::copy_if(log.begin(), log.end(), std::back_inserter(parentCalls), [](const std::string& line) {
            return line.rfind("EnableWindow", 0) == 0 || line.rfind("KeepWindowOnTop", 0) == 0;
        });
        EXPECT_EQ(parentCalls, c.parentCalls);
        EXPECT_EQ(exitCode, c.exitCode);
        if (!c.parentCalls.empty() && c.exitCode == 0) {
            // Given back after the scene's stop.
            const auto stop = std::find(log.begin(), log.end(), "scene.Shutdown");
            const auto back = std::find(log.begin(), log.end(), "EnableWindow 4242 on");
            EXPECT_LT(stop, back);
        }
    }
}

// The resource manager follows the device: it has one between created and
// destroyed, and the dialog draws its glyph atlas on it.
TEST(DialogHostingTest, DeviceNotificationsReachTheResourceManager)
{
    Log log;
    FakeFramework framework(log);
    CConfigShell shell(framework, FakeSceneFactory(log), 0);
    DialogResourceManager* manager = nullptr;
    Presenter* during = nullptr;
    framework.script = [&](FakeFramework& f) {
        manager = shell.ConfigDialog().GetDialog().GetManager();
        during = manager != nullptr ? manager->Device() : nullptr;
        f.Frame();
    };
    EXPECT_EQ(shell.Run(), 0);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(during, &framework.presenter);
    EXPECT_EQ(manager->Device(), nullptr);
    EXPECT_GT(framework.presenter.createCalls, 0);
}

// Without its font the dialog is never shown: the run says why once, the
// animation goes on, and keys still end a full-screen run.
TEST(DialogHostingTest, MissingFontCostsOnlyTheDialog)
{
    const FontLocator missing = [](const std::string&, FontFile*, std::string* error) {
        *error = "no Japanese font is installed";
        return kFileNotFound;
    };
    {
        ScriptedRun run;
        testing::internal::CaptureStderr();
        run.Play<CFullScreenShell>({{5, Act::kF1}, {6, Act::kKey}}, Tick, missing);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("the settings dialog cannot be shown: no Japanese font is installed"), std::string::npos)
            << err;
        EXPECT_EQ(err.find("ERROR:"), std::string::npos) << err;
        EXPECT_EQ(run.QuitStep(), 1);
        EXPECT_FALSE(Contains(run.log, "Cursor show=1 clip=1"));
    }
    {
        ScriptedRun run;
        testing::internal::CaptureStderr();
        run.Play<CConfigShell>({{1, Act::kOk}, {2, Act::kEscape}}, WindowHandle{0}, missing);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("cannot be shown"), std::string::npos) << err;
        EXPECT_EQ(err.find("ERROR:"), std::string::npos) << err;
        EXPECT_EQ(run.QuitStep(), 1);
        EXPECT_FALSE(run.Written());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.framework.presenter.triangleVertices.empty());
    }
}

// Without the Japanese face the configuration window says why it shows no
// settings: one line across its middle in any face the system has (none at
// all, above: nothing drawn).
TEST(DialogHostingTest, WithoutTheJapaneseFontTheConfigurationSaysWhy)
{
    const FontLocator latinOnly = [](const std::string& family, FontFile* file, std::string* error) {
        if (family == kAnyFontFamily) return MatchAnyFont(file, error);
        *error = "no Japanese font is installed";
        return kFileNotFound;
    };
    EXPECT_NE(DialogUnusableText(kFileNotFound).find("no Japanese font is installed"), std::string::npos);
    EXPECT_NE(DialogUnusableText(kFail).find("cannot be read"), std::string::npos);
    EXPECT_EQ(DialogUnusableText(kanvo::kOk).find("font"), std::string::npos);

    ScriptedRun run;
    testing::internal::CaptureStderr();
    run.Play<CConfigShell>({{1, Act::kEscape}}, WindowHandle{0}, latinOnly);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the settings dialog cannot be shown"), std::string::npos) << err;
    const std::vector<PresenterVertex>& drawn = run.framework.presenter.triangleVertices;
    // The backing and a glyph quad for most of the line's characters.
    ASSERT_GT(drawn.size(), 6u * 50) << "no line drawn";
    float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
    for (const PresenterVertex& vertex : drawn) {
        top = std::min(top, vertex.y);
        bottom = std::max(bottom, vertex.y);
        left = std::min(left, vertex.x);
        right = std::max(right, vertex.x);
    }
    // One line across the middle of the frame, within it.
    const ViewportSize view = run.framework.presenter.Viewport();
    EXPECT_GT(top, view.height / 2 - 50.0f);
    EXPECT_LT(bottom, view.height / 2 + 50.0f);
    EXPECT_GE(left, 0.0f);
    EXPECT_LE(right, static_cast<float>(view.width));
    EXPECT_NEAR((left + right) / 2, view.width / 2.0f, 2.0f);
    EXPECT_GT(right - left, 300.0f);
    EXPECT_EQ(run.exitCode, 0);
}

TEST(DialogHostingTest, MouseMessagesBecomeInputEvents)
{
    struct Case {
        WindowMessage message;
        bool converted;
        InputKind kind;
        MouseButton button;
        int wheel;
    };
    const Case cases[] = {
        {{MessageKind::kMouseMove, 0, false, 0, 30, 40}, true, InputKind::kMouseMove, MouseButton::kNone, 0},
        {{MessageKind::kButtonDown, 0, false, kButtonLeft, 30, 40},
         true,
         InputKind::kButtonDown,
         MouseButton::kLeft,
         0},
        {{MessageKind::kButtonUp, 0, false, kButtonRight, 30, 40}, true, InputKind::kButtonUp, MouseButton::kRight, 0},
        {{MessageKind::kButtonUp, 0, false, kButtonMiddle, 30, 40},
         true,
         InputKind::kButtonUp,
         MouseButton::kMiddle,
         0},
        {{MessageKind::kWheel, 0, false, 0, 30, 40, -2}, true, InputKind::kWheel, MouseButton::kNone, -2},
        {{MessageKind::kKeyDown, 'A'}, false, InputKind::kMouseMove, MouseButton::kNone, 0},
        {{MessageKind::kResize, 0, false, 0, 30, 40}, false, InputKind::kMouseMove, MouseButton::kNone, 0},
    };
    for (const Case& c : cases) {
        InputEvent event;
        ASSERT_EQ(ToInputEvent(c.message, &event), c.converted);
        if (!c.converted) continue;
        EXPECT_EQ(event.kind, c.kind);
        EXPECT_EQ(event.button, c.button);
        EXPECT_EQ(event.wheel, c.wheel);
        EXPECT_EQ(event.x, 30);
        EXPECT_EQ(event.y, 40);
    }
}

}  // namespace
}  // namespace kanvo
