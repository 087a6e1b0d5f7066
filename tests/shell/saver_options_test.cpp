/*
 * Exercises command-line handling from raw arguments to a running scene. ParseSaverOptions takes
 * its own options out of the arguments and leaves the rest in runArguments, which
 * ParseRunArguments then turns into a run mode. WithSaverOptions wraps a scene factory so that new
 * scenes carry the parsed values and, on request, the frame rate readout. The fakes write into one
 * shared log, so a test can tell what was started, or that nothing was.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "shell/arguments.h"
#include "shell/entry.h"
#include "shell/frame_rate_readout.h"
#include "shell/saver_options.h"
#include "tests/shell/shell_fakes.h"
#include "tests/support/recording_presenter.h"
#include "tests/support/temp_dir.h"

namespace kanvo {
namespace {

// Brackets keep the argument borders visible in a failure trace: {"--pictures-dir", ""} becomes
// "[--pictures-dir][]", where plain joining would hide the empty one.
std::string Label(const std::vector<std::string>& arguments)
{
    std::string label;
    for (const auto& a : arguments) label += "[" + a + "]";
    return label;
}

// The options come out wherever they stand; what remains keeps the run mode the
// arguments alone would give.
TEST(SaverOptionsTest, OptionsBesideEveryRunMode)
{
    struct Case {
        std::vector<std::string> arguments;
        RunMode mode;
        WindowHandle parent;
        bool hosted;
    };
    // The rows also fix what is left alone: "--unknown" is no error here and does not disturb /s,
    // and the word after -window-id is never read as an option, so of two "--speed" only the
    // second counts.
    const Case cases[] = {
        {{"/s", "--speed", "120"}, RunMode::kFullScreen, 0, false},
        {{"--speed", "120", "/s"}, RunMode::kFullScreen, 0, false},  // options alone first, then the mode
        {{"/p", "1234", "--fps"}, RunMode::kPreview, 1234, false},
        {{"/c", "--speed=120"}, RunMode::kConfiguration, 0, false},
        {{"--speed", "120"}, RunMode::kConfiguration, 0, false},
        {{"--root", "--speed", "120", "--fps"}, RunMode::kPreview, kRootWindowParent, true},
        {{"-window-id", "0x1a00003", "--speed", "120"}, RunMode::kPreview, 0x1a00003, true},
        {{"-window-id", "--speed", "--speed", "120"}, RunMode::kPreview, 0, true},  // the id is the host's
        // One dash is not an option: "-speed" is any other start (configuration).
        {{"-speed", "7"}, RunMode::kConfiguration, 0, false},
        {{"/s", "--unknown"}, RunMode::kFullScreen, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Label(c.arguments));
        SaverOptions options;
        std::string error;
        ASSERT_TRUE(ParseSaverOptions(c.arguments, &options, &error)) << error;
        // Feeds on what the option parser left over, not on c.arguments, so an option or value
        // that was not taken out could change the mode here.
        const RunRequest request = ParseRunArguments(options.runArguments, "");
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.parent, c.parent);
        EXPECT_EQ(request.hosted, c.hosted);
        // An unset Speed falls back to 120, so rows without --speed, such as /p 1234 --fps, go
        // through the same check.
        if (c.arguments[0] != "-window-id" && c.arguments[0] != "-speed") {
            EXPECT_EQ(options.settings.Speed.value_or(120), 120);
        }
    }
}

TEST(SaverOptionsTest, EveryOptionSetsItsField)
{
    // A real folder is needed, since --pictures-dir is refused when its path does not exist.
    test::TempDir pictures("kanvo-options");
    SaverOptions options;
    std::string error;
    // 1000 is the top of the speed range and 0 the bottom of the duration range, so both ends are
    // shown to be accepted.
    ASSERT_TRUE(ParseSaverOptions({"/s", "--speed", "1000", "--duration", "0", "--no-zoom", "--high-quality", "--sharp",
                                   "--first", "--pictures-dir", pictures.Path().string(), "--fps"},
                                  &options, &error))
        << error;
    EXPECT_EQ(options.settings.Speed, 1000);
    // Compared as optionals: an unset field is equal neither to 0 nor to false, so these checks
    // tell "set to zero" from "not given".
    EXPECT_EQ(options.settings.Duration, 0);
    EXPECT_EQ(options.settings.Zoom, false);
    EXPECT_EQ(options.settings.HighQuality, true);
    EXPECT_EQ(options.settings.Sharp, true);
    EXPECT_EQ(options.settings.First, true);
    EXPECT_EQ(options.picturesFolder, pictures.Path().string());
    EXPECT_TRUE(options.showFrameRate);
    EXPECT_EQ(options.runArguments, std::vector<std::string>{"/s"});

    // A file stands for the folder it is in (XScreenSaver's chooser picks files).
    EXPECT_FALSE(ParseSaverOptions({"--pictures-dir", (pictures.Path() / "a.jpg").string()}, &options, &error));
    // The temporary stream is destroyed at the end of the statement, which closes the file. The
    // same path that was refused a moment ago now exists and resolves to its parent folder.
    std::ofstream((pictures.Path() / "a.jpg").string()) << "x";
    ASSERT_TRUE(ParseSaverOptions({"--pictures-dir", (pictures.Path() / "a.jpg").string()}, &options, &error));
    EXPECT_EQ(options.picturesFolder, pictures.Path().string());

    // The last of two opposite flags holds; nothing given leaves every field unset.
    ASSERT_TRUE(ParseSaverOptions(
        {"--zoom", "--no-zoom", "--no-high-quality", "--high-quality", "--sharp", "--no-sharp"}, &options, &error));
    EXPECT_EQ(options.settings.Zoom, false);
    EXPECT_EQ(options.settings.HighQuality, true);
    EXPECT_EQ(options.settings.Sharp, false);
    // The same options object has been filled by the calls before, so this also requires the
    // parser to start from a clean state instead of adding to old values.
    ASSERT_TRUE(ParseSaverOptions({"/s"}, &options, &error));
    // An optional in a condition asks whether it holds a value, so even a field set to false would
    // fail here.
    EXPECT_FALSE(options.settings.Speed || options.settings.Duration || options.settings.Zoom ||
                 options.settings.HighQuality || options.settings.First || options.settings.Sharp ||
                 options.showFrameRate);
    EXPECT_TRUE(options.picturesFolder.empty());
}

TEST(SaverOptionsTest, BadValuesNameTheOption)
{
    // The texts are compared whole. A missing value and an empty one ("--speed" last, against
    // "--speed=") give different messages; trailing characters and numbers too large for an
    // integer count as out of range; "-1" is taken as the value of --duration, not as another
    // argument; and a line break in a path is printed as "?" to keep the message on one line.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/s", "--speed"}, "--speed needs a value"},
        {{"--speed", "0"}, "--speed: \"0\" is not a whole number from 1 to 1000"},
        {{"--speed", "1001"}, "--speed: \"1001\" is not a whole number from 1 to 1000"},
        {{"--speed", "12x"}, "--speed: \"12x\" is not a whole number from 1 to 1000"},
        {{"--speed", "99999999999999999999999"},
         "--speed: \"99999999999999999999999\" is not a whole number from 1 to 1000"},
        {{"--speed="}, "--speed: \"\" is not a whole number from 1 to 1000"},
        {{"--duration", "-1"}, "--duration: \"-1\" is not a whole number from 0 to 3600 (seconds)"},
        {{"--duration", "5.5"}, "--duration: \"5.5\" is not a whole number from 0 to 3600 (seconds)"},
        {{"--zoom=1"}, "--zoom takes no value"},
        {{"--pictures-dir", ""}, "--pictures-dir needs a folder"},
        {{"--pictures-dir", "/no/such\nfolder"}, "--pictures-dir: \"/no/such?folder\" is not a folder"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(Label(arguments));
        SaverOptions options;
        std::string error;
        EXPECT_FALSE(ParseSaverOptions(arguments, &options, &error));
        EXPECT_EQ(error, message);
    }
}

// A bad option, --help and --version end before any window or scene.
TEST(SaverOptionsTest, AnsweredWithoutARun)
{
    test::Log log;
    test::FakeFramework framework(log);
    // Exit code 2 stands for a bad option, 0 for a request that was answered.
    EXPECT_EQ(SaverMain({"/s", "--speed", "abc"}, "", framework, test::FakeSceneFactory(log)), 2);
    EXPECT_EQ(SaverMain({"--help"}, "", framework, test::FakeSceneFactory(log)), 0);
    EXPECT_EQ(SaverMain({"/c", "--version"}, "", framework, test::FakeSceneFactory(log)), 0);
    // The framework and the scenes share this log, so one check covers both. log.front() is
    // evaluated only when the check fails, hence never on an empty log.
    EXPECT_TRUE(log.empty()) << log.front();
    const std::string usage = SaverUsage();
    for (const char* name :
         {"/s", "/p N", "/c", "-root", "-window-id", "--speed", "--duration", "--no-zoom", "--no-high-quality",
          "--no-sharp", "--first", "--pictures-dir", "--fps", "--help", "--version"}) {
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    }
}

// The scene the run gets holds the options' values over the file's, and wears
// the readout when it was asked for.
TEST(SaverOptionsTest, SceneGetsTheOverridesAndTheReadout)
{
    test::Log log;
    SaverOptions options;
    std::string error;
    ASSERT_TRUE(ParseSaverOptions({"--speed", "150", "--no-zoom"}, &options, &error));
    // WithSaverOptions returns a factory; the second pair of parentheses calls it to make the
    // scene.
    std::unique_ptr<CSaverSceneBase> scene = WithSaverOptions(options, test::FakeSceneFactory(log))();
    EXPECT_EQ(scene->GetSettings().Speed, 150);
    EXPECT_FALSE(scene->GetSettings().Zoom);
    // Without the flag the scene comes back without the readout's wrapper.
    EXPECT_EQ(dynamic_cast<FrameRateScene*>(scene.get()), nullptr);

    options.showFrameRate = true;
    scene = WithSaverOptions(options, test::FakeSceneFactory(log))();
    ASSERT_NE(dynamic_cast<FrameRateScene*>(scene.get()), nullptr);
    // The overrides must still be reachable through the wrapper's GetSettings.
    EXPECT_EQ(scene->GetSettings().Speed, 150);
}

TEST(FrameRateReadoutTest, TextOfTheFigures)
{
    // The arguments are frames, elapsed milliseconds and processor seconds: 0.12 s of work in 1 s
    // is 12%. The next row gives 119 frames / 2 s = 59.5 and 3 s / 2 s = 150%.
    EXPECT_EQ(FrameRateText(60, 1000, 0.12), "60.0 FPS  12% CPU");
    EXPECT_EQ(FrameRateText(119, 2000, 3.0), "59.5 FPS  150% CPU");  // two threads busy
    // A negative processor time is shown as 0%.
    EXPECT_EQ(FrameRateText(0, 1000, -1.0), "0.0 FPS  0% CPU");
    // Over zero milliseconds there is no rate to compute, so the text is empty.
    EXPECT_EQ(FrameRateText(10, 0, 1.0), "");
}

// Once a second the figures change; the frame is then composed even when the
// scene itself has nothing new, and the readout is drawn after the scene's own
// frame, in the top right corner, within the screen.
TEST(FrameRateReadoutTest, DrawnOverTheSceneOnceItHasFigures)
{
    test::Log log;
    // The scene reads time and processor use through lambdas that refer to these variables, so the
    // test moves both clocks by assignment.
    std::uint32_t now = 5000;
    double cpu = 1.0;
    auto inner = std::make_unique<test::FakeScene>(log);
    // Taken before the pointer is moved away; it stays valid as long as the wrapping scene owns
    // the fake.
    test::FakeScene& fake = *inner;
    FrameRateScene scene(
        std::move(inner), [&] { return now; }, [&] { return cpu; });
    test::RecordingPresenter device(1280, 720);
    ASSERT_EQ(scene.Initialize(), kOk);
    // With the inner scene reporting nothing new, a true HasNewFrame below can only come from the
    // readout.
    fake.newFrame = false;

    // Thirty frames 20 ms apart: the last is drawn at 5580, still within the first second.
    for (int frame = 0; frame < 30; ++frame) {
        scene.OnFrameMove(device, 0.0, 0.016f);
        scene.Render(device, 0.0, 0.016f);
        now += 20;
    }
    EXPECT_TRUE(device.triangleVertices.empty());  // no figures in the first second
    // Exactly 1000 ms after the start, with 30 frames drawn and 0.25 s more processor time: 30.0
    // FPS and 25%.
    now = 6000;
    cpu = 1.25;
    scene.OnFrameMove(device, 0.0, 0.016f);
    EXPECT_EQ(scene.Text(), "30.0 FPS  25% CPU");
    EXPECT_TRUE(scene.HasNewFrame());
    log.clear();
    scene.Render(device, 0.0, 0.016f);
    // Drawing the new figures uses them up; the next frame is not forced again.
    EXPECT_FALSE(scene.HasNewFrame());
    EXPECT_EQ(log, test::Log{"scene.Render"});
    ASSERT_FALSE(device.triangleVertices.empty());
    // The box starts inside out, so the first vertex sets all four edges.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const PresenterVertex& v : device.triangleVertices) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
    }
    EXPECT_GT(left, 640.0f);
    EXPECT_LE(right, 1280.0f);
    EXPECT_GE(top, 0.0f);
    EXPECT_LT(bottom, 100.0f);
}

}  // namespace
}  // namespace kanvo
