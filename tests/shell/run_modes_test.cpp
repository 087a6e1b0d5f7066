/*
 * Runs the full-screen, configuration and preview shells against a fake framework and fake scenes,
 * and judges them mainly by the text log that both fakes write to. A test builds a log, a
 * framework on it and a shell with a scene factory, and puts its script or injected results in
 * place before the steps that use them. The script plays frames, keys and mouse messages from
 * inside the main loop. Afterwards the log tells the order and number of steps, such as device
 * creation, scene updates, presented frames and the quit message. The log and the framework are
 * declared before the shell, so they outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/entry.h"
#include "shell/saver_shell.h"
#include "tests/shell/shell_fakes.h"

namespace kanvo {
namespace {

using test::Contains;
using test::Exactly;
using test::FakeFramework;
using test::FakeScene;
using test::FakeSceneFactory;
using test::Log;

// Counts the lines that begin with the prefix; rfind from position 0 can match nowhere else.
// "CreateDevice" therefore counts "CreateDevice windowed 800x600 vsync" but not
// "scene.CreateDeviceObjects".
int Count(const Log& log, const std::string& prefix)
{
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Compares the whole log, so an added, dropped or moved step fails the test. The comparison comes
// after the inner scope has closed, which means that anything the shell logs while it is destroyed
// belongs to the expected list too. The callbacks are still hooked when Run returns and are
// unhooked only by the time the shell is gone.
TEST(RunModesTest, FullScreenRunInOrder)
{
    Log log;
    FakeFramework framework(log);
    {
        CFullScreenShell shell(framework, FakeSceneFactory(log));
        framework.script = [](FakeFramework& f) {
            f.Frame();
            f.Key(kKeySpace);
        };
        EXPECT_EQ(shell.Run(), 0);
        EXPECT_FALSE(framework.AllUnhooked());
    }
    EXPECT_TRUE(framework.AllUnhooked());
    // The scene starts (and its first picture starts loading) before the window.
    const Log expected = {
        "scene.SetRunMode 0",
        "scene.Initialize",
        "Init hotkeys=1 boxes=1",
        "Cursor show=0 clip=1",
        "CreateMainWindow Kanvo",
        "CreateDevice fullscreen 1920x1080 vsync",
        "scene.CreateDeviceObjects",
        "CoverOtherMonitors",
        "MainLoop",
        "scene.OnFrameMove",
        "scene.Render",
        "Present",
        "PostQuit 0",
        "scene.Shutdown",
        "Shutdown 0",
        "scene.ReleaseDeviceObjects",
        "scene.ReleaseDeviceObjects",
    };
    EXPECT_EQ(log, expected);
}

// A failure anywhere ends the run with one report and a non-zero exit code, and
// the steps after it are skipped.
TEST(RunModesTest, FailureEndsRunWithOneReport)
{
    struct Case {
        const char* name;
        std::function<void(FakeFramework&, FakeScene&)> inject;
        // The log line directly before the error report. It is the last step reached, which need
        // not be the step that failed: a failing scene start is reported only after the other
        // monitors are covered.
        const char* lastStepDone;
    };
    const Case cases[] = {
        {"frame update", [](FakeFramework&, FakeScene& s) { s.frameMoveFailure = kFileNotFound; }, "scene.OnFrameMove"},
        // Reported once the window and the device are made, as any start failure.
        {"scene start", [](FakeFramework&, FakeScene& s) { s.initializeResult = kOutOfMemory; }, "CoverOtherMonitors"},
        {"device objects", [](FakeFramework&, FakeScene& s) { s.createObjectsResult = kOutOfMemory; },
         "scene.CreateDeviceObjects"},
        {"window", [](FakeFramework& f, FakeScene&) { f.windowResult = kFail; }, "CreateMainWindow Kanvo"},
        {"framework", [](FakeFramework& f, FakeScene&) { f.initResult = kFail; }, "Init hotkeys=1 boxes=1"},
        {"main loop", [](FakeFramework& f, FakeScene&) { f.mainLoopResult = kFail; }, "Present"},
        {"both devices",
         [](FakeFramework& f, FakeScene&) {
             // Two results because full screen tries a second time when the first device fails;
             // the run fails only when both attempts do.
             f.deviceResults = {kNotSupported, kFail};
         },
         "CreateDevice fullscreen 1920x1080 vsync"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        FakeFramework framework(log);
        FakeScene* scene = nullptr;
        CFullScreenShell shell(framework, FakeSceneFactory(log, [&](FakeScene& s) { scene = &s; }));
        // Injected between construction and Run. This relies on the shell's constructor having
        // called the factory already, as the scene pointer would still be null otherwise. No
        // script is set here, and the "main loop" case still ends with "Present", so the fake loop
        // plays a frame by itself.
        c.inject(framework, *scene);
        EXPECT_EQ(shell.Run(), kExitCodeFailure);
        EXPECT_EQ(Count(log, "DisplayErrorMessage"), 1);
        EXPECT_FALSE(Contains(log, "scene.Shutdown"));
        EXPECT_FALSE(Contains(log, "Shutdown 0"));
        const auto failed = std::find_if(log.begin(), log.end(),
                                         [](const std::string& l) { return l.rfind("DisplayErrorMessage", 0) == 0; });
        // Guards the step back to the preceding line: with the report as the first entry, failed -
        // 1 would lie before the log's start.
        ASSERT_NE(failed, log.begin());
        EXPECT_EQ(*(failed - 1), c.lastStepDone);
    }
}

TEST(RunModesTest, FrameworkThatReportedItselfIsNotReportedAgain)
{
    Log log;
    FakeFramework framework(log);
    CFullScreenShell shell(framework, FakeSceneFactory(log, [](FakeScene& s) { s.frameMoveFailure = kFail; }));
    // An exit code already set in the framework marks the failure as reported. Run hands back that
    // 5 in place of kExitCodeFailure and shows no message, although the scene's update fails just
    // as in the test above.
    framework.exitCode = 5;
    EXPECT_EQ(shell.Run(), 5);
    EXPECT_EQ(Count(log, "DisplayErrorMessage"), 0);
}

// A drawing failure is treated unlike an update failure: it goes to the error stream and the loop
// continues. Of the two frames the first fails and the second is drawn, which gives one "Present"
// and one "scene.FrameNotShown", the call that tells the scene its frame was lost.
TEST(RunModesTest, FailedFrameIsLoggedAndTheRunGoesOn)
{
    Log log;
    FakeFramework framework(log);
    FakeScene* scene = nullptr;
    CFullScreenShell shell(framework, FakeSceneFactory(log, [&](FakeScene& s) { scene = &s; }));
    framework.script = [&](FakeFramework& f) {
        scene->renderFailure = kInvalidArg;
        f.Frame();
        scene->renderFailure = kOk;
        f.Frame();
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(shell.Run(), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("ERROR:", 0), 0u) << errors;
    EXPECT_NE(errors.find("injected drawing failure"), std::string::npos) << errors;
    EXPECT_EQ(errors.substr(errors.size() - 2), "\r\n");
    EXPECT_EQ(Exactly(log, "Present"), 1);  // the failed frame is not shown
    EXPECT_EQ(Exactly(log, "scene.FrameNotShown"), 1);
    EXPECT_EQ(Count(log, "DisplayErrorMessage"), 0);
}

// Either reason alone is enough to compose a frame: a new one from the scene, or a redraw asked
// for by the framework. With neither, both the rendering and the presenting are skipped, not just
// the latter.
TEST(RunModesTest, FramesAreComposedOnlyWhenSomethingChanged)
{
    struct Case {
        bool newFrame;
        bool redraw;
        bool composed;
    };
    for (const Case c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        Log log;
        FakeFramework framework(log);
        CFullScreenShell shell(framework, FakeSceneFactory(log, [&](FakeScene& s) { s.newFrame = c.newFrame; }));
        framework.redraw = c.redraw;
        framework.script = [](FakeFramework& f) {
            f.Frame();
        };
        EXPECT_EQ(shell.Run(), 0);
        EXPECT_EQ(Contains(log, "scene.Render"), c.composed);
        EXPECT_EQ(Contains(log, "Present"), c.composed);
    }
}

// The scene moves 60 times a second of the clock in every mode, whatever the
// display's refresh and whether frames are presented, and a frame that shows
// nothing new is not presented.
TEST(RunModesTest, SixtyUpdatesASecondOnAnyDisplay)
{
    struct Display {
        double hz;
        bool vsync;
    };
    struct Mode {
        const char* name;
        // Builds the shell behind the common base class, so one loop can put all three modes
        // through the same displays. The configuration shell gets no parent window (0), the
        // preview shell an arbitrary one (9).
        std::function<std::unique_ptr<CSaverShell>(FakeFramework&, const SceneFactory&)> make;
    };
    const Mode modes[] = {
        {"full screen",
         [](FakeFramework& f, const SceneFactory& s) {
             return std::make_unique<CFullScreenShell>(f, s);
         }},
        {"configuration",
         [](FakeFramework& f, const SceneFactory& s) {
             return std::make_unique<CConfigShell>(f, s, 0);
         }},
        {"preview",
         [](FakeFramework& f, const SceneFactory& s) {
             return std::make_unique<CPreviewShell>(f, s, 9);
         }},
    };
    for (const Mode& mode : modes) {
        for (const Display display : {Display{60, true}, Display{144, true}, Display{60, false}, Display{144, false}}) {
            for (const bool painting : {true, false}) {
                SCOPED_TRACE(std::string(mode.name) + " at " + std::to_string(display.hz) + " Hz" +
                             (display.vsync ? " vsync" : "") + (painting ? ", painting" : ", pause"));
                Log log;
                FakeFramework framework(log);
                auto shell = mode.make(framework, FakeSceneFactory(log, [&](FakeScene& s) { s.newFrame = painting; }));
                framework.script = [&](FakeFramework& f) {
                    // The fake clock moves with the displayed frames, so five seconds pass without
                    // real waiting. At 144 Hz that is about 720 display frames; a shell that
                    // updated once for each would break the limit of 302 below.
                    while (f.time < 5.0) {
                        f.DisplayFrame(display.hz, display.vsync);
                    }
                };
                EXPECT_EQ(shell->Run(), 0);
                // Updates at 0, 1/60, ... 5 s: 301, one frame either way.
                const int updates = Exactly(log, "scene.OnFrameMove");
                EXPECT_GE(updates, 300);
                EXPECT_LE(updates, 302);
                // While painting, an update yields at most one presented frame. During a pause one
                // frame in the whole run is allowed, since the picture does not change afterwards.
                EXPECT_LE(Exactly(log, "Present"), painting ? updates : 1);
            }
        }
    }
}

// Updates slower than their 60th of a second run slower, never faster.
TEST(RunModesTest, SlowUpdatesRunSlowerNeverFaster)
{
    Log log;
    FakeFramework framework(log);
    CFullScreenShell shell(framework, FakeSceneFactory(log, [&](FakeScene& s) {
                               // Makes each update cost 0.04 s on the fake clock, more than twice
                               // the 1/60 s it is due. Five seconds then hold 125 such updates.
                               // The limits below accept 63 to 127, so time lost waiting for the
                               // display is tolerated, but a stall or a surplus is not.
                               s.onFrameMove = [&] {
                                   framework.time += 0.04;
                               };
                           }));
    framework.script = [](FakeFramework& f) {
        while (f.time < 5.0) {
            f.DisplayFrame(60, true);
        }
    };
    EXPECT_EQ(shell.Run(), 0);
    const int updates = Exactly(log, "scene.OnFrameMove");
    EXPECT_LT(updates, 5.0 / 0.04 + 3);
    EXPECT_GT(updates, 5.0 / 0.04 / 2);
}

TEST(RunModesTest, ConfigurationWindowedOnlyOnLargerDisplays)
{
    // A display no larger than 800 x 600 runs full screen at its mode closest to
    // 800 x 600, and where none can be set in a window as large as the display.
    struct Case {
        DisplaySize desktop;
        std::vector<DisplayMode> modes;
        std::deque<HRESULT> results;
        std::vector<const char*> devices;
    };
    const std::vector<DisplayMode> vga{{640, 480, 60, 0}, {800, 600, 60, 0}, {1024, 768, 60, 0}};
    // A display counts as larger only when both sides are: 801x601 gets a window, while 1024x600
    // and 801x600 run full screen because their height is not above 600. 801x600 lists no modes,
    // so its own size is used. In the last case the full-screen device is refused, and a window of
    // the display's size follows.
    const Case cases[] = {
        {{800, 600}, vga, {}, {"CreateDevice fullscreen 800x600 vsync"}},
        {{1920, 1080}, vga, {}, {"CreateDevice windowed 800x600 vsync"}},
        {{801, 601}, {}, {}, {"CreateDevice windowed 800x600 vsync"}},
        {{1024, 600}, {{1024, 600, 60, 0}}, {}, {"CreateDevice fullscreen 1024x600 vsync"}},
        {{801, 600}, {}, {}, {"CreateDevice fullscreen 801x600 vsync"}},
        {{640, 480}, {{640, 480, 60, 0}}, {}, {"CreateDevice fullscreen 640x480 vsync"}},
        {{640, 480}, {{640, 480, 60, 0}, {1024, 768, 60, 0}}, {}, {"CreateDevice fullscreen 640x480 vsync"}},
        {{1024, 600},
         {{1024, 600, 60, 0}},
         {kNotSupported},
         {"CreateDevice fullscreen 1024x600 vsync", "CreateDevice windowed 1024x600 vsync"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices.back() + std::string(" on ") + std::to_string(c.desktop.width) + "x" +
                     std::to_string(c.desktop.height));
        Log log;
        FakeFramework framework(log);
        framework.desktop = c.desktop;
        framework.modes = c.modes;
        // Results for successive device creations, in order. An empty queue lets the creation
        // succeed, as the cases with one device show.
        framework.deviceResults = c.results;
        CConfigShell shell(framework, FakeSceneFactory(log), 0);
        EXPECT_EQ(shell.Run(), 0);
        EXPECT_TRUE(Contains(log, "scene.SetRunMode 2"));
        // The exact count rules out extra attempts that the search for the expected lines would
        // miss. The last entry is the device the run ends up with, so it decides whether a minimum
        // window size is expected: the refused 1024x600 case counts as windowed.
        EXPECT_EQ(Count(log, "CreateDevice"), static_cast<int>(c.devices.size()));
        for (const char* device : c.devices) EXPECT_TRUE(Contains(log, device));
        // The cursor stays visible in the configuration mode, even full screen.
        EXPECT_TRUE(Contains(log, "Cursor show=1 clip=1"));
        // A window keeps the whole dialog within reach.
        EXPECT_EQ(Contains(log, "WindowMinimumSize 400x450"),
                  std::string(c.devices.back()).find("windowed") != std::string::npos);
    }
}

// The size from the settings, 1600x900, is tried first and the desktop's 1280x1024 only after a
// failure. A second failure ends the run; there is no third attempt. The settings differ from the
// desktop on purpose, as the two attempts could not be told apart in the log otherwise.
TEST(RunModesTest, FullScreenFallsBackToTheDesktopSize)
{
    struct Case {
        std::deque<HRESULT> results;
        int exitCode;
        int attempts;
    };
    const Case cases[] = {{{kOk}, 0, 1}, {{kNotSupported, kOk}, 0, 2}, {{kNotSupported, kFail}, kExitCodeFailure, 2}};
    for (const Case& c : cases) {
        Log log;
        FakeFramework framework(log);
        framework.desktop = {1280, 1024};
        CFullScreenShell shell(framework, FakeSceneFactory(log, [](FakeScene& s) {
                                   s.settings.Width = 1600;
                                   s.settings.Height = 900;
                               }));
        framework.deviceResults = c.results;
        EXPECT_EQ(shell.Run(), c.exitCode);
        EXPECT_EQ(Count(log, "CreateDevice"), c.attempts);
        EXPECT_TRUE(Contains(log, "CreateDevice fullscreen 1600x900 vsync"));
        EXPECT_EQ(Contains(log, "CreateDevice fullscreen 1280x1024 vsync"), c.attempts == 2);
    }
}

// A shell whose dialog can be marked closed at a chosen tick.
std::uint32_t fakeTick = 0;
// The clock given to the shell, so a test sets the time by assigning fakeTick instead of waiting.
std::uint32_t FakeTick() { return fakeTick; }

// The using declarations bring in the base constructors and make MarkDialogClosed public, so a
// test can start the grace time without opening a dialog and clicking its buttons.
class TestFullScreenShell : public CFullScreenShell {
public:
    using CFullScreenShell::CFullScreenShell;
    using CFullScreenShell::MarkDialogClosed;
};

// Sends one input to a shell that is never run; only its callbacks are installed. After the dialog
// closes, input is ignored for 1000 ticks inclusive: closed at 50000, a key at 51000 does nothing
// and one at 51001 quits. Elapsed time is counted across the 32-bit wrap: from 0xFFFFFF00 to 0x2E8
// is 256 + 744 = 1000 ticks, and 0x2E9 is one more.
TEST(RunModesTest, FullScreenExitInput)
{
    const WindowMessage leftUp{MessageKind::kButtonUp, 0, false, kButtonLeft};
    const WindowMessage rightUp{MessageKind::kButtonUp, 0, false, kButtonRight};
    const WindowMessage leftDown{MessageKind::kButtonDown, 0, false, kButtonLeft};
    const WindowMessage move{MessageKind::kMouseMove, 0, false, 0, 300, 200};
    const WindowMessage wheel{MessageKind::kWheel, 0, false, 0, 0, 0, 1};
    struct Case {
        const char* name;
        std::function<void(FakeFramework&)> input;
        // Kept apart from closedAt because tick 0 is a valid time. A dialog that was never closed
        // gives no grace time, so a key at tick 5 must quit even though 5 is less than 1000.
        bool closed;  // the dialog was closed at closedAt
        std::uint32_t closedAt;
        std::uint32_t now;
        bool quits;
    };
    const auto key = [](int k, bool down = true) {
        // Captures by value, since the returned function is called long after the parameters are
        // gone.
        return [=](FakeFramework& f) {
            f.Key(k, down);
        };
    };
    const auto message = [](WindowMessage m) {
        return [=](FakeFramework& f) {
            f.Message(m);
        };
    };
    const Case cases[] = {
        {"key at the start", key('A'), false, 0, 5, true},
        {"escape at the start", key(kKeyEscape), false, 0, 5, true},
        {"key release", key('A', false), false, 0, 5, false},
        {"F1", key(kKeyF1), false, 0, 5, false},
        {"left release", message(leftUp), false, 0, 5, true},
        {"left press", message(leftDown), false, 0, 5, false},
        {"right release", message(rightUp), false, 0, 5, false},
        {"mouse movement", message(move), false, 0, 5, false},
        {"wheel", message(wheel), false, 0, 5, false},
        {"key within the second", key('A'), true, 50000, 51000, false},
        {"click within the second", message(leftUp), true, 50000, 50999, false},
        {"key after the second", key('A'), true, 50000, 51001, true},
        {"click after the second", message(leftUp), true, 50000, 51001, true},
        {"closed just before the wrap, key within", key('A'), true, 0xFFFFFF00u, 0x000002E8u, false},
        {"closed just before the wrap, key after", key('A'), true, 0xFFFFFF00u, 0x000002E9u, true},
        {"closed just before the wrap, key long after", key('A'), true, 0xFFFFFF00u, 0x00005000u, true},
        {"tick near the top, key after", key('A'), true, 0xFFFFF000u, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        FakeFramework framework(log);
        TestFullScreenShell shell(framework, FakeSceneFactory(log), FakeTick);
        shell.InstallCallbacks();
        if (c.closed) {
            // The order matters: the closing has to happen while the clock stands at closedAt, and
            // only then may the clock move on to the time of the input.
            fakeTick = c.closedAt;
            shell.MarkDialogClosed();
        }
        fakeTick = c.now;
        c.input(framework);
        EXPECT_EQ(Contains(log, "PostQuit 0"), c.quits);
    }
}

// A preview swallows what would end a full-screen run: keys, Escape and a left release post no
// quit message, and a scene that fails to start causes neither a report nor a non-zero exit code.
// The scene is told its mode as a number: 1 here, 0 for full screen and 2 for configuration.
TEST(RunModesTest, PreviewIgnoresInputAndAFailedStart)
{
    Log log;
    FakeFramework framework(log);
    CPreviewShell shell(framework, FakeSceneFactory(log, [](FakeScene& s) { s.initializeResult = kFail; }), 1234);
    framework.script = [](FakeFramework& f) {
        f.Key('A');
        f.Key(kKeyEscape);
        f.Message(WindowMessage{MessageKind::kButtonUp, 0, false, kButtonLeft});
        f.Frame();
    };
    EXPECT_EQ(shell.Run(), 0);
    EXPECT_TRUE(Contains(log, "scene.SetRunMode 1"));
    EXPECT_TRUE(Contains(log, "CreatePreviewWindow 1234"));
    EXPECT_TRUE(Contains(log, "CreateDevice windowed 0x0 vsync"));
    EXPECT_FALSE(Contains(log, "PostQuit 0"));
    EXPECT_EQ(Count(log, "DisplayErrorMessage"), 0);
}

// Hosted runs (one a monitor, all started at once) stir their window into the
// seed before the scene starts; the saver's own preview keeps the clock's seed.
TEST(RunModesTest, HostedPreviewsMixTheirWindowIntoTheSeed)
{
    std::vector<std::uint64_t> mixes;
    for (const WindowHandle window : {WindowHandle{0x600001}, WindowHandle{0x800001}}) {
        Log log;
        FakeFramework framework(log);
        FakeScene* scene = nullptr;
        // The last argument marks the preview as hosted. The shell built further down leaves it
        // out and must not mix anything into the seed.
        CPreviewShell shell(framework, FakeSceneFactory(log, [&](FakeScene& s) { scene = &s; }), window, true);
        EXPECT_EQ(shell.Run(), 0);
        // Exactly one mix is expected for a run; stopping here otherwise also keeps the index
        // below valid.
        ASSERT_EQ(scene->seedMixes.size(), 1u);
        mixes.push_back(scene->seedMixes[0]);
    }
    EXPECT_NE(mixes[0], mixes[1]);
    Log log;
    FakeFramework framework(log);
    FakeScene* scene = nullptr;
    CPreviewShell shell(framework, FakeSceneFactory(log, [&](FakeScene& s) { scene = &s; }), 1234);
    EXPECT_EQ(shell.Run(), 0);
    EXPECT_TRUE(scene->seedMixes.empty());
}

// Full screen on three monitors: a scene for each other monitor, made with the
// factory, moving at the primary's pace with the primary's settings, drawn on its
// own device; input in any window ends the run; a monitor that goes takes its scene.
TEST(RunModesTest, FullScreenPaintsEveryMonitor)
{
    Log log;
    FakeFramework framework(log);
    framework.monitors = 3;
    std::vector<FakeScene*> scenes;
    // Collects the scenes in the order they are made: the primary monitor's first, then those of
    // outputs 1 and 2.
    CFullScreenShell shell(framework, FakeSceneFactory(log, [&](FakeScene& s) { scenes.push_back(&s); }));
    framework.script = [&](FakeFramework& f) {
        ASSERT_EQ(scenes.size(), 3u);
        scenes[0]->settings.Speed = 123;  // as the dialog on the primary sets it
        for (int i = 0; i < 3; ++i) f.Frame();
        EXPECT_EQ(scenes[1]->settings.Speed, 123);
        EXPECT_EQ(scenes[2]->settings.Speed, 123);
        // Takes away output 2 and its scene, so scenes[2] must not be used from here on.
        // Monitors() leaves out the primary, hence the size of 1 with two monitors remaining.
        // Output 1 is presented once more and reaches 4, while output 2 stays at 3.
        f.RemoveMonitor(2);
        EXPECT_EQ(shell.Monitors().size(), 1u);
        f.Frame();
        // A click in the remaining other monitor's window ends the run.
        bool stop = false;
        WindowMessage up{MessageKind::kButtonUp, 0, false, kButtonLeft, 5, 5};
        // Delivered to window 1001, the other monitor's, and not through the main window's path,
        // to show that its input is heard as well.
        f.messageProcFor(1001, up, &stop);
    };
    EXPECT_EQ(shell.Run(), 0);
    EXPECT_TRUE(Contains(log, "CoverOtherMonitors"));
    EXPECT_EQ(Exactly(log, "scene.CreateDeviceObjects"), 3);
    EXPECT_EQ(Exactly(log, "scene.OnFrameMove"), 3 * 3 + 2);  // three frames of three, then one of two
    EXPECT_EQ(Exactly(log, "Present output 1"), 4);
    EXPECT_EQ(Exactly(log, "Present output 2"), 3);
    EXPECT_TRUE(Contains(log, "PostQuit 0"));
}

// A monitor whose scene cannot be drawn ends the run with a report: none may be
// left showing the desktop.
TEST(RunModesTest, AMonitorThatCannotBeCoveredEndsTheRun)
{
    Log log;
    FakeFramework framework(log);
    framework.monitors = 2;
    int made = 0;
    CFullScreenShell shell(framework, FakeSceneFactory(log, [&](FakeScene& s) {
                               // The second scene made belongs to the other monitor, so the
                               // primary's device objects succeed. The failure still stops the run
                               // before the main loop.
                               if (++made == 2) s.createObjectsResult = kOutOfMemory;
                           }));
    EXPECT_EQ(shell.Run(), kExitCodeFailure);
    EXPECT_EQ(Count(log, "DisplayErrorMessage"), 1);
    EXPECT_FALSE(Contains(log, "MainLoop"));
}

// A missing window is an error even though a preview forgives a failed scene start. The run stops
// before any device is created.
TEST(RunModesTest, PreviewWithoutWindowIsAReportedFailure)
{
    Log log;
    FakeFramework framework(log);
    CPreviewShell shell(framework, FakeSceneFactory(log), 0);
    EXPECT_EQ(shell.Run(), kExitCodeFailure);
    EXPECT_EQ(Count(log, "DisplayErrorMessage"), 1);
    EXPECT_FALSE(Contains(log, "CreateDevice"));
}

// Checks the type of shell and the parent chosen for each form of the arguments. "/c" alone takes
// the foreground window as its parent, whereas no arguments at all give the configuration shell
// without a parent. "/S" shows that upper case is accepted too.
TEST(RunModesTest, ShellsForRequests)
{
    Log log;
    FakeFramework framework(log);
    const auto factory = FakeSceneFactory(log);
    // The window the host names, else the one in front.
    auto named = CreateShell(ParseRunArguments({"/c:123"}, ""), framework, factory);
    ASSERT_NE(dynamic_cast<CConfigShell*>(named.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CConfigShell*>(named.get())->Parent(), 123u);
    auto config = CreateShell(ParseRunArguments({"/c"}, ""), framework, factory);
    EXPECT_EQ(dynamic_cast<CConfigShell*>(config.get())->Parent(), framework.foreground);
    auto plain = CreateShell(ParseRunArguments({}, ""), framework, factory);
    EXPECT_EQ(dynamic_cast<CConfigShell*>(plain.get())->Parent(), 0u);
    auto preview = CreateShell(ParseRunArguments({"-window-id", "0x1a00003"}, ""), framework, factory);
    ASSERT_NE(dynamic_cast<CPreviewShell*>(preview.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CPreviewShell*>(preview.get())->Parent(), 0x1a00003u);
    auto full = CreateShell(ParseRunArguments({"/S"}, ""), framework, factory);
    EXPECT_NE(dynamic_cast<CFullScreenShell*>(full.get()), nullptr);
}

}  // namespace
}  // namespace kanvo
